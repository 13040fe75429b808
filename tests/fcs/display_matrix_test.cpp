#include <gtest/gtest.h>

#include <cmath>

#include "fcs/fcs_reader.h"
#include "infra/multi_thread.h"
#include "support/test_support.h"
#include "testkit/recording_progress.h"

namespace quorix {
namespace {

// Parameter 0: 1 .. 100 and one extreme 10000; parameter 1: a logarithmic parameter.
TDataSet Sample() {
  TDataSet ds;
  const int n = 101;
  ds.data.SetSize(2, n);
  for (int i = 0; i < n; ++i) {
    ds.data.Values[0][static_cast<size_t>(i)] = i < 100 ? static_cast<float>(i + 1) : 10000.0f;
    ds.data.Values[1][static_cast<size_t>(i)] = static_cast<float>(10 * (i + 1));
    ds.data.EventNumbers[static_cast<size_t>(i)] = 7 + i;
  }
  ds.data.Colors.clear();
  ds.logpar = {false, true};
  return ds;
}

double Mean(const std::vector<float>& v) {
  double s = 0;
  for (float x : v) s += x;
  return s / double(v.size());
}

TEST(DataMatrix, CropOutliersPullsAnExtremeValueToTheUpperFence) {
  TDataSet ds = Sample();
  ds.CropOutliers = true;
  TNSingleMatrix display;
  TRecordingProgress progress;
  ds.GetDataMatrix(display, &progress);
  // Sorted: 1..100, 10000; q1 = value 25 -> 26, q3 = value 75 -> 76, d = 50: upper fence 151.
  EXPECT_EQ(display.Values[0][100], 151.0f);
  EXPECT_EQ(display.Values[0][0], 1.0f) << "the lower fence -49 is held to the smallest value";
  EXPECT_EQ(ds.mins[0], 1.0f);
  EXPECT_EQ(ds.maxs[0], 151.0f);
  EXPECT_EQ(ds.data.Values[0][100], 10000.0f) << "the linear matrix keeps its values";
  EXPECT_TRUE(ds.CompensatedData.Values.empty());
  EXPECT_EQ(&ds.LinData(), &ds.data);
  EXPECT_EQ(display.EventNumbers, ds.data.EventNumbers);
  EXPECT_EQ(display.Colors, std::vector<uint32_t>(101, kNoGateColor));
  EXPECT_EQ(progress.Titles, (std::vector<std::string>{"Processing datum matrix...", "Scaling data"}));
  EXPECT_EQ(progress.GetPosition(), 2) << "one step per parameter";

  // Linear parameter: display = linear, mean and sample standard deviation of the cropped values.
  std::vector<float> cropped(ds.data.Values[0]);
  cropped[100] = 151;
  const double mean = Mean(cropped);
  double ss = 0;
  for (float x : cropped) ss += (x - mean) * (x - mean);
  EXPECT_TRUE(test::Near(ds.means[0], mean, 1e-6));
  EXPECT_TRUE(test::Near(ds.sigmas[0], std::sqrt(ss / 100), 1e-6));
  EXPECT_EQ(ds.Scales[0].Kind, stLin);
}

TEST(DataMatrix, LogarithmicParametersAreScaledWithThePlateKind) {
  TDataSet ds = Sample();
  ds.ScaleType = stLog;
  TNSingleMatrix display;
  ds.GetDataMatrix(display);
  const TScale& s = ds.Scales[1];
  EXPECT_EQ(s.Kind, stLog);
  EXPECT_EQ(s.Minimum, 10.0f);
  EXPECT_EQ(s.Maximum, 1010.0f);
  EXPECT_EQ(display.Values[1][9], s.Scale(100.0f));
  EXPECT_TRUE(test::Near(display.Values[1][9], 2.0, 1e-6));
  EXPECT_TRUE(test::Near(ds.maxs[1], std::log10(1010.0), 1e-6)) << "bounds in display units";
  EXPECT_TRUE(test::Near(ds.means[1], Mean(display.Values[1]), 1e-6));
  EXPECT_EQ(display.Values[0][100], 10000.0f) << "no cropping unless asked";
}

TEST(DataMatrix, ACancelStopsCroppingButEveryParameterGetsItsRange) {
  TDataSet ds = Sample();
  ds.CropOutliers = true;
  // The display step restarts the progress, so the user cancels right after that restart.
  class CancelAtStart : public TRecordingProgress {
   protected:
    void ResetCancelButton() override { Cancel(); }
  } cancelling;
  TNSingleMatrix display;
  ds.GetDataMatrix(display, &cancelling);
  EXPECT_TRUE(cancelling.Cancelled());
  EXPECT_EQ(display.Values[0][100], 10000.0f);
  EXPECT_EQ(ds.maxs[0], 10000.0f) << "the plain range";
  EXPECT_EQ(ds.Scales[1].Maximum, 1010.0f);
}

TEST(DataMatrix, ThePoolGivesTheSameMatrix) {
  TDataSet a = Sample(), b = Sample();
  for (TDataSet* ds : {&a, &b}) {
    ds->data.SetSize(2, 300000);
    for (size_t i = 0; i < 300000; ++i) ds->data.Values[1][i] = float(i % 977) * 3.5f + 1;
    ds->ScaleType = stHyperlog;
  }
  TNSingleMatrix da, db;
  TMultiThread pool(2);
  a.GetDataMatrix(da);
  b.GetDataMatrix(db, nullptr, &pool);
  EXPECT_EQ(da.Values, db.Values);
  EXPECT_EQ(a.means, b.means);
  EXPECT_EQ(a.sigmas, b.sigmas);
}

TEST(DataMatrix, SpilloverIsAppliedOnlyWhenAsked) {
  TDataSet ds;
  ds.data.SetSize(2, 1);
  ds.data.Values[0] = {110};
  ds.data.Values[1] = {40};
  ds.spillover = {{1, 0.1}, {0.2, 1}};
  ds.SpillInds = {0, 1};
  TNSingleMatrix display;
  ds.GetDataMatrix(display);
  EXPECT_EQ(display.Values[0][0], 110.0f);
  ds.ApplySpillover = true;
  ds.GetDataMatrix(display);
  EXPECT_TRUE(test::Near(display.Values[0][0], 104.0816, 1e-5));
  EXPECT_TRUE(test::Near(ds.LinData().Values[1][0], 29.5918, 1e-5)) << "the compensated linear values";
  EXPECT_EQ(ds.data.Values[0][0], 110.0f);
}

}  // namespace
}  // namespace quorix
