/*
 * Checks that TDataSet::Compensate solves the spillover equations for the parameters listed in
 * SpillInds and leaves every other column alone. It also checks that InvertMatrix rejects empty,
 * non-square and singular matrices with the matching message constant, and that Compensate passes
 * the singular failure on.
 */
#include "plate_events/compensation.h"

#include <gtest/gtest.h>

#include "fcs/fcs_reader.h"
#include "support/test_support.h"

namespace quorix {
namespace {

TEST(Compensation, ObservedValuesSolveTheSpilloverEquations) {
  TDataSet ds;
  ds.spillover = {{1, 0.1}, {0.2, 1}};  // as written in $SPILLOVER, row by row
  // Spillover rows and columns 0 and 1 stand for matrix parameters 0 and 2, so parameter 1 is
  // outside the system.
  ds.SpillInds = {0, 2};
  TNSingleMatrix m;
  // Three parameters of two events each; event 0 carries the observed 110 and 40, event 1 is all
  // zero.
  m.SetSize(3, 2);
  m.Values[0] = {110, 0};
  m.Values[1] = {7, 8};
  m.Values[2] = {40, 0};
  ds.Compensate(m);
  // x1 + 0.2 x2 = 110 and 0.1 x1 + x2 = 40.
  EXPECT_TRUE(test::Near(m.Values[0][0], 104.0816, 1e-5));
  // Substituting x1 = 110 - 0.2 x2 gives 11 + 0.98 x2 = 40, so x2 = 29.5918 and x1 = 104.0816.
  EXPECT_TRUE(test::Near(m.Values[2][0], 29.5918, 1e-5));
  EXPECT_EQ(m.Values[1], (std::vector<float>{7, 8})) << "parameters outside the spillover stay as they are";
  // An all-zero event compensates to zeros.
  EXPECT_EQ(m.Values[0][1], 0);
}

TEST(Compensation, MatrixFailuresCarryTheirMessages) {
  struct Case {
    std::vector<std::vector<double>> m;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{}, kEmptyMatrix},
      {{{1, 0.1}, {0.2}}, kNonSquareMatrix},
      {{{1, 2}, {2, 4}}, kSingularMatrix},
  };
  for (const auto& c : cases) {
    try {
      // Each case must throw std::runtime_error whose what() is exactly the listed constant.
      InvertMatrix(c.m);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  TDataSet ds;
  ds.spillover = {{1, 2}, {2, 4}};
  ds.SpillInds = {0, 1};
  TNSingleMatrix m;
  m.SetSize(2, 1);
  // The singular spillover reaches InvertMatrix through Compensate, and its error is not
  // swallowed.
  EXPECT_THROW(ds.Compensate(m), std::runtime_error);
  ds.SpillInds.clear();
  EXPECT_NO_THROW(ds.Compensate(m)) << "without spillover indexes nothing happens";

  const auto inv = InvertMatrix({{2, 0}, {0, 4}});
  // A diagonal matrix inverts element by element, here 1/4 to within rounding.
  EXPECT_TRUE(test::Near(inv[1][1], 0.25, 1e-15));
}

}  // namespace
}  // namespace quorix
