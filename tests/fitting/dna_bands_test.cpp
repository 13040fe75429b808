// The band kinds of DNA histograms: derivatives, bin integrals, the background curves, and their
// place in band-list streams (version 3, version 2 kept for lists without them).

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "fitting/band_list.h"
#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "numeric/linear_algebra.h"
#include "support/test_support.h"

namespace quorix {
namespace {

std::vector<double> Bins(double first, double width, int n) {
  std::vector<double> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = first + width * i;
  return x;
}

// Every derivative of Eval against central differences, and the batch form against Eval.
void CheckDerivatives(TEvalFunction& f, const std::vector<double>& X) {
  const int pc = f.GetParCount();
  std::vector<double> d(static_cast<size_t>(pc));
  f.ParInds.resize(static_cast<size_t>(pc));
  std::iota(f.ParInds.begin(), f.ParInds.end(), 0);
  std::vector<double> Y(X.size(), 0.0);
  TMatrix dY(pc, static_cast<int>(X.size()));
  f.AddEval(X, Y, &dY);
  for (size_t i = 0; i < X.size(); ++i) {
    std::fill(d.begin(), d.end(), 0.0);
    const double v = f.Eval(X[i], d.data());
    EXPECT_TRUE(test::Near(Y[i], v, 1e-9, 1e-9)) << "x " << X[i];
    for (int k = 0; k < pc; ++k) {
      EXPECT_TRUE(test::Near(dY(k, static_cast<int>(i)), d[static_cast<size_t>(k)], 1e-6, 1e-9))
          << "batch, x " << X[i] << " parameter " << k;
      // Central differences of the curve, whose Φ is good to 1.5e-7: to that, times the events.
      const double keep = f.pars[static_cast<size_t>(k)], h = 1e-6 * std::max(std::fabs(keep), 1e-3);
      f.pars[static_cast<size_t>(k)] = keep + h;
      const double up = f.Eval(X[i]);
      f.pars[static_cast<size_t>(k)] = keep - h;
      const double down = f.Eval(X[i]);
      f.pars[static_cast<size_t>(k)] = keep;
      EXPECT_TRUE(test::Near(d[static_cast<size_t>(k)], (up - down) / (2 * h), 1e-3, 1e-3))
          << "x " << X[i] << " parameter " << k;
    }
  }
}

TEST(CellCycleBand, DerivativesAndBinIntegrals) {
  for (double grain : {0.0, 1.0}) {
    SCOPED_TRACE(grain);
    TCellCycleBand b;
    b.BinWidth = 3.8;
    b.Grain = grain;
    b.pars = {5000, 91.3, 4.1, 900, 1.97, 1.1, 700};
    const std::vector<double> X = Bins(40, 3.8, 70);
    CheckDerivatives(b, X);
    // Over the bins of the whole range the curve holds every event of G1, G2 and the S phase.
    double sum = 0;
    for (double x : Bins(-100, 3.8, 200)) sum += b.Eval(x);
    EXPECT_TRUE(test::Near(sum, 5000 + 900 + 700, 1e-6));
    EXPECT_EQ(b.Area(), 6600);
    EXPECT_EQ(b.GetPosition(), 91.3);
    EXPECT_TRUE(test::Near(b.G2Position(), 1.97 * 91.3, 1e-12));
    EXPECT_EQ(b.CV(), 4.5);
  }
  // Whole channels: a bin holding three channels holds a quarter less of a flat stretch (the S
  // phase) than one holding four.
  TCellCycleBand s;
  s.BinWidth = 3.8;
  s.Grain = 1;
  s.pars = {0, 100, 2, 0, 2, 1, 1000};  // 1000 S-phase events over 100 … 200: 10 per channel
  EXPECT_TRUE(test::Near(s.Eval(150.1), 3 * 10, 1e-9));  // 150.1 … 153.9: channels 151, 152, 153
  EXPECT_TRUE(test::Near(s.Eval(153.9), 4 * 10, 1e-9));  // 153.9 … 157.7: channels 154 … 157
}

TEST(DebrisBand, SingleCutAndExponentialCurves) {
  const std::vector<double> X = Bins(10, 4, 200);
  std::vector<double> Y(X.size(), 0.0);
  for (size_t i = 0; i < X.size(); ++i)
    if (std::fabs(X[i] + 2 - 400) < 50) Y[i] = 1000 * std::exp(-0.5 * std::pow((X[i] + 2 - 400) / 12, 2));
  TDebrisBand sc;
  sc.Band = {30, 300};
  ASSERT_TRUE(sc.Fit(X, Y));
  double sum = 0;
  for (size_t i = 0; i < X.size(); ++i) {
    sum += sc.Shape[i];
    if (X[i] < 30) {
      EXPECT_EQ(sc.Eval(X[i]), 0) << "below the threshold";
    }
  }
  EXPECT_TRUE(test::Near(sum, 1, 1e-12));
  // The arc-sine law: fragments pile up near the size of the cut nuclei and near 0.
  const double low = sc.Eval(50), mid = sc.Eval(200), near = sc.Eval(370);
  EXPECT_GT(low, mid);
  EXPECT_GT(near, mid);
  EXPECT_EQ(sc.Eval(460), 0) << "nothing above the nuclei cut";
  EXPECT_TRUE(sc.ParFixes[1]) << "the decay rate is the exponential curve's";
  CheckDerivatives(sc, X);

  TDebrisBand ex;
  ex.Model = dmExponential;
  ex.Band = {30, 300};
  ASSERT_TRUE(ex.Fit(X, Y));
  ex.pars = {0, 0.02, 2000};
  double events = 0;
  for (double x : Bins(10, 4, 2000)) events += ex.Eval(x);
  EXPECT_TRUE(test::Near(events, 2000, 1e-6));
  CheckDerivatives(ex, Bins(22, 4, 40));
}

TEST(AggregateBand, TwoNucleiAddTheirContent) {
  const std::vector<double> X = Bins(0, 4, 256);
  std::vector<double> Y(X.size(), 0.0);
  for (size_t i = 0; i < X.size(); ++i) Y[i] = 500 * std::exp(-0.5 * std::pow((X[i] + 2 - 150) / 5, 2));
  TAggregateBand a;
  a.Band = {100, 1000};
  ASSERT_TRUE(a.Fit(X, Y));
  size_t top = 0;
  for (size_t i = 0; i < X.size(); ++i)
    if (a.Shape[i] > a.Shape[top]) top = i;
  EXPECT_TRUE(test::Near(X[top] + 2, 300, 0.02));
  EXPECT_TRUE(test::Near(std::accumulate(a.Shape.begin(), a.Shape.end(), 0.0), 1, 1e-12));
}

std::vector<uint8_t> Save(const TBandList& bl) {
  TByteWriter w;
  bl.SaveToStream(w);
  return w.Take();
}

TEST(DnaBands, BandListStreams) {
  const std::vector<double> X = Bins(10, 4, 100);
  const std::vector<double> Y(X.size(), 3.0);
  TBandList bl;
  auto cc = std::make_unique<TCellCycleBand>();
  cc->pars = {5000, 91.3, 4.1, 900, 1.97, 1.1, 700};
  cc->BinWidth = 4;
  cc->Grain = 1;
  cc->PositionSE = 0.25;
  cc->Name = "G1";
  bl.Add(std::move(cc));
  bl.Debris.SetEnabled(true);
  bl.Debris.Model = dmExponential;
  bl.Debris.Band = {10, 80};
  ASSERT_TRUE(bl.Debris.Fit(X, Y));
  bl.Aggregates.SetEnabled(true);
  bl.Aggregates.Band = {80, 400};
  ASSERT_TRUE(bl.Aggregates.Fit(X, Y));
  const std::vector<uint8_t> bytes = Save(bl);
  EXPECT_EQ(bytes[0], 3) << "a list with the DNA kinds is version 3";
  TByteReader r(bytes);
  TBandList back;
  back.LoadFromStream(r);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(Save(back), bytes);
  ASSERT_EQ(back.Count(), 1);
  const auto* b = dynamic_cast<const TCellCycleBand*>(back[0]);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->PositionSE, 0.25);
  EXPECT_EQ(b->Grain, 1);
  EXPECT_TRUE(back.Debris.GetEnabled());
  EXPECT_EQ(back.Debris.Model, dmExponential);
  EXPECT_TRUE(back.Aggregates.GetEnabled());
  for (double x : X) EXPECT_EQ(back.Eval(x), bl.Eval(x));

  // A list of the older kinds only is still written as version 2, and reads without background.
  TBandList old;
  old.Add(1, 100, 5);
  const std::vector<uint8_t> v2 = Save(old);
  EXPECT_EQ(v2[0], 2);
  TByteReader r2(v2);
  back.LoadFromStream(r2);
  EXPECT_EQ(back.Count(), 1);
  EXPECT_FALSE(back.Debris.GetEnabled());
  EXPECT_FALSE(back.Aggregates.GetEnabled());

  // A background record that is not one (a cell-cycle band there) or a cut record is garbled, and
  // leaves the list as it was.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 9);
  TByteReader r3(cut);
  EXPECT_THROW(back.LoadFromStream(r3), EStreamReadError);
  EXPECT_EQ(back.Count(), 1);
  EXPECT_FALSE(back.Debris.GetEnabled());
  TErrorList::TakeAll();
}

}  // namespace
}  // namespace quorix
