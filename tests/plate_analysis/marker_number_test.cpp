/*
 * Checks MarkerNumber on a table of mantissa and exponent strings: spaces around the mantissa are
 * accepted, while an unreadable mantissa, a comma decimal or a result too large for a double gives
 * 0.
 */
#include "plate_analysis/marker_number.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

TEST(MarkerNumber, ReadsMantissaAndExponent) {
  struct Case {
    const char* m;
    const char* e;
    double v;
  };
  const Case table[] = {
      {"5", "5", 500000}, {"2.5", "3", 2500}, {" 7 ", "0", 7}, {"1", "-2", 0.01}, {"abc", "5", 0},
      {"3", "x", 3},      {"", "", 0},        {"1,5", "2", 0}, {"1", "400", 0},  // beyond a double
  };
  for (const auto& c : table) EXPECT_DOUBLE_EQ(MarkerNumber(c.m, c.e), c.v) << c.m << " e " << c.e;
}

}  // namespace
}  // namespace quorix
