#include "fitting/band_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fitting/band_test_support.h"
#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using test::Band;
using test::TBandFitSettingsGuard;
using test::THisto;

// ---- List operations --------------------------------------------------------------------------

TEST(TBandList, RangeWidthsAreasAndMeans) {
  TBandList bl;
  EXPECT_EQ(bl.Left(), 0);
  EXPECT_EQ(bl.Right(), 0);
  EXPECT_FALSE(bl.Base.GetEnabled());
  EXPECT_EQ(bl.Base.GetOrder(), 1);
  EXPECT_EQ(bl.Add(100, 60, 4), 0);
  EXPECT_EQ(bl.Add(50, 120, 8), 1);
  auto flat = std::make_unique<TFlatTopBand>();
  flat->pars = {10, 180, 5, 1};
  flat->Band = {170, 195};
  bl.Add(std::move(flat));
  bl[0]->Band = {50, 70};
  bl[1]->Band = {105, 135};
  EXPECT_EQ(bl.Left(), 50);
  EXPECT_EQ(bl.Right(), 195);

  const double a0 = 400 * std::sqrt(M_PI), a1 = 400 * std::sqrt(M_PI), a2 = 50 * std::sqrt(M_PI);
  EXPECT_TRUE(Near(bl.Area(), a0 + a1 + a2, 1e-14));
  EXPECT_DOUBLE_EQ(bl.AreaPercent(2), 5.9);  // 50/850
  EXPECT_EQ(bl.AreaPercent(3), 0);
  EXPECT_TRUE(Near(bl.MeanC(), 6, 1e-15));  // normal bands only
  EXPECT_TRUE(Near(bl.MeanCweighed(), (100 * 4 + 50 * 8) / 150.0, 1e-15));
  bl[1]->pars[0] = -50;  // |A| weights
  EXPECT_TRUE(Near(bl.MeanCweighed(), (100 * 4 + 50 * 8) / 150.0, 1e-15));
  bl[1]->Ban = true;  // only enabled bands
  EXPECT_EQ(bl.MeanC(), 4);
  EXPECT_EQ(bl.MeanCweighed(), 4);
  EXPECT_TRUE(Near(bl.Area(), -a1 + a0 + a2, 1e-14));  // every band's area counts

  const std::vector<double> X = {59, 60, 61};
  const std::vector<double> va = bl.VectorArea(X);
  ASSERT_EQ(va.size(), 3u);
  EXPECT_TRUE(Near(va[0], 100 * (1 + 2 * std::exp(-1.0 / 16)), 1e-14));

  bl.SetSigma(2);
  EXPECT_TRUE(Near(bl[0]->GetPar(2), 2 * std::sqrt(2.0), 1e-15));
  EXPECT_EQ(bl[2]->GetPar(2), 5);  // not a normal band
  bl.SetC(3);
  EXPECT_EQ(bl[1]->GetPar(2), 3);
  bl.Delete(0);
  EXPECT_EQ(bl.Count(), 2);
  bl.Delete(7);
  EXPECT_EQ(bl.Count(), 2);

  TBandList zero;
  zero.Add(0, 10, 1);
  EXPECT_EQ(zero.AreaPercent(0), 0);
}

TEST(TBandList, ValueOfEnabledBandsAndTheEnabledBaseLine) {
  TBandList bl;
  bl.Add(100, 60, 4);
  bl.Add(40, 62, 5);
  bl.Base.pars = {3, 0.1};
  const double x = 61;
  const double g0 = 100 * std::exp(-1.0 / 16), g1 = 40 * std::exp(-1.0 / 25);
  EXPECT_TRUE(Near(bl.Eval(x), g0 + g1, 1e-15));
  bl.Base.SetEnabled(true);
  EXPECT_TRUE(Near(bl.Eval(x), g0 + g1 + 3 + 6.1, 1e-15));
  bl[1]->Below = true;
  EXPECT_TRUE(Near(bl.Eval(x), g0 + 9.1, 1e-15));
  const std::vector<double> v = bl.Eval(std::vector<double>{x, 0});
  EXPECT_EQ(v[0], bl.Eval(x));
  EXPECT_TRUE(Near(v[1], 3, 1e-15));
}

TEST(TBandList, CopiesAreDeepAndKeepTheirClass) {
  TBandList bl;
  bl.Add(Band(50, 70, "G1"));
  auto mix = std::make_unique<TGaussMixture>();
  mix->List.Add(100, 40, 3);
  mix->SetParCount(3);
  bl.Add(std::move(mix));
  bl.Base.SetEnabled(true);
  bl.Base.pars = {1, 2};

  TBandList copy(bl);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_NE(copy[0], bl[0]);
  EXPECT_EQ(copy[0]->ClassName(), "TGaussBand");
  EXPECT_EQ(copy[0]->Name, "G1");
  auto* m = dynamic_cast<TGaussMixture*>(copy[1]);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->List.Count(), 1);
  EXPECT_TRUE(copy.Base.GetEnabled());
  EXPECT_EQ(copy.Base.pars, (std::vector<double>{1, 2}));
  m->List[0]->SetPar(0, 7);
  EXPECT_EQ(dynamic_cast<TGaussMixture*>(bl[1])->List[0]->GetPar(0), 100);

  TBandList more;
  more.Add(5, 5, 5);
  more.Add(bl);  // appends copies
  ASSERT_EQ(more.Count(), 3);
  EXPECT_EQ(more[1]->Name, "G1");
  more = bl;
  EXPECT_EQ(more.Count(), 2);

  // CopyTo: only onto a band of the same class.
  TGaussBand target;
  bl[0]->pars = {9, 8, 7};
  bl[0]->CopyTo(target);
  EXPECT_EQ(target.pars, (std::vector<double>{9, 8, 7}));
  EXPECT_EQ(target.Name, "G1");
  TFlatTopBand other;
  other.pars = {1, 2, 3, 4};
  bl[0]->CopyTo(other);
  EXPECT_EQ(other.pars, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(other.Name, "");
}

// ---- Joint fit --------------------------------------------------------------------------------

TEST(TBandList, WithoutBaseLineOnlyThePointsInsideTheBandsCount) {
  TBandFitSettingsGuard guard;
  SetMinimizerKind(0);
  THisto clean({{800, 60.2, 5}, {300, 121, 8}});
  THisto spoiled = clean;
  for (size_t i = 0; i < spoiled.X.size(); ++i)
    if (spoiled.X[i] < 40 || spoiled.X[i] > 145) spoiled.Y[i] = 1e6;  // outside [Left, Right]
  auto fit = [](const THisto& h) {
    TBandList bl;
    bl.Add(Band(45, 75));
    bl.Add(Band(100, 145));
    EXPECT_TRUE(bl.Fit(h.X, h.Y));
    return bl;
  };
  const TBandList a = fit(clean), b = fit(spoiled);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a[i]->GetPar(k), b[i]->GetPar(k));
  EXPECT_TRUE(Near(a[0]->GetPosition(), 60.2, 1e-6));
  EXPECT_TRUE(Near(a[1]->GetPar(2), 8, 1e-5));
  EXPECT_EQ(a[0]->XValues.front(), 45.5);  // the points of the fit
}

TEST(TBandList, WithBaseLineTheWholeHistogramIsFitted) {
  TBandFitSettingsGuard guard;
  for (int kind : {0, 1, 4}) {
    SetMinimizerKind(kind);
    SetBaseLineOrder(1);
    THisto h({{800, 60.2, 5}, {300, 121, 8}}, 20, -0.05);
    TBandList bl;
    bl.Add(Band(50, 70));
    bl.Add(Band(110, 132));
    bl.Base.SetEnabled(true);
    bl.Base.pars = {99, 99};  // start values of the base line are 0 whatever it held
    ASSERT_TRUE(bl.Fit(h.X, h.Y)) << kind;
    EXPECT_TRUE(Near(bl[0]->GetPosition(), 60.2, 1e-6)) << kind;
    EXPECT_TRUE(Near(bl[1]->GetPar(0), 300, 1e-4)) << kind;
    EXPECT_TRUE(Near(bl.Base.GetPar(0), 20, 1e-4)) << kind;
    EXPECT_TRUE(Near(bl.Base.GetPar(1), -0.05, 1e-3)) << kind;
    EXPECT_TRUE(Near(bl.Eval(200.5), h.Y[200], 1e-6)) << kind;
  }
  // The order comes from the setting.
  SetMinimizerKind(0);
  SetBaseLineOrder(2);
  THisto h({{800, 60.2, 5}}, 20, -0.05);
  for (size_t i = 0; i < h.X.size(); ++i) h.Y[i] += 1e-4 * h.X[i] * h.X[i];
  TBandList bl;
  bl.Add(Band(50, 70));
  bl.Base.SetEnabled(true);
  ASSERT_TRUE(bl.Fit(h.X, h.Y));
  ASSERT_EQ(bl.Base.GetOrder(), 2);
  EXPECT_TRUE(Near(bl.Base.GetPar(2), 1e-4, 1e-3));
  // An enabled base line with the order "off" (−1) has no coefficient: the bands alone.
  SetBaseLineOrder(-1);
  THisto bare({{800, 60.2, 5}});
  ASSERT_TRUE(bl.Fit(bare.X, bare.Y));
  EXPECT_EQ(bl.Base.GetParCount(), 0);
  EXPECT_TRUE(Near(bl[0]->GetPar(0), 800, 1e-6));
}

TEST(TBandList, GroupedWidthsAreFittedAsOne) {
  TBandFitSettingsGuard guard;
  SetMinimizerKind(0);
  THisto h({{800, 60, 5}, {300, 120, 7}});
  TBandList bl;
  bl.Add(Band(45, 75));
  bl.Add(Band(100, 140));
  bl[0]->ParGroups[2] = 1;
  bl[1]->ParGroups[2] = 1;
  ASSERT_TRUE(bl.Fit(h.X, h.Y));
  EXPECT_EQ(bl[0]->GetPar(2), bl[1]->GetPar(2));
  EXPECT_GT(bl[0]->GetPar(2), 5);
  EXPECT_LT(bl[0]->GetPar(2), 7);
}

// Bad input: the fit reports failure (with the fitter's message where it has one) and never
// leaves a value that is not a number.
TEST(TBandList, BadInputFailsWithItsCodeAndMessage) {
  TBandFitSettingsGuard guard;
  SetMinimizerKind(0);
  const THisto peak({{500, 100, 6}});
  struct TCase {
    const char* what;
    std::vector<double> X, Y;
    float left, right;
    int bands;            // identical bands on the interval
    const char* message;  // nullptr: none
  };
  std::vector<double> nan = peak.Y, inf = peak.Y;
  nan[100] = kNaN;
  inf[101] = kInf;
  const TCase cases[] = {
      {"empty histogram", {}, {}, 90, 110, 1, nullptr},
      {"a single bin", {100}, {500}, 90, 110, 1, nullptr},
      {"all counts zero", peak.X, std::vector<double>(256, 0.0), 90, 110, 1, nullptr},
      {"a NaN count", peak.X, nan, 90, 110, 1, nullptr},
      {"an infinite count", peak.X, inf, 90, 110, 1, nullptr},
      {"a band of zero width", peak.X, peak.Y, 100.2f, 100.2f, 1, nullptr},
      {"left end above the right end", peak.X, peak.Y, 110, 90, 1, nullptr},
      {"lengths differ", peak.X, std::vector<double>(255, 1.0), 90, 110, 1, nullptr},
      {"two identical bands (singular normal matrix)", peak.X, peak.Y, 90, 110, 2,
       "HISQ : THE MATRIX IS SINGULAR"},
  };
  for (const TCase& c : cases) {
    TBandList bl;
    for (int i = 0; i < c.bands; ++i) bl.Add(Band(c.left, c.right));
    EXPECT_FALSE(bl.Fit(c.X, c.Y)) << c.what;
    const std::vector<std::string> lines = TErrorList::TakeAll();
    if (c.message) {
      EXPECT_EQ(lines, std::vector<std::string>{std::string("ERROR: ") + c.message}) << c.what;
    } else {
      EXPECT_TRUE(lines.empty()) << c.what;
    }
    for (const auto& b : bl)
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(b->GetPar(k))) << c.what;
    for (double x : {90.5, 100.5}) EXPECT_TRUE(std::isfinite(bl.Eval(x))) << c.what;
  }
}

TEST(TBandList, FailedFitLeavesEachParameterAtTheBoundNearestZero) {
  TBandFitSettingsGuard guard;
  SetMinimizerKind(0);
  // Two identical bands: the chi-square fitter's normal matrix is singular.
  const THisto peak({{500, 100, 6}});
  TBandList bl;
  bl.Add(Band(90, 110));
  bl.Add(Band(90, 110));
  EXPECT_FALSE(bl.Fit(peak.X, peak.Y));
  EXPECT_EQ(TErrorList::TakeAll(), std::vector<std::string>{"ERROR: HISQ : THE MATRIX IS SINGULAR"});
  const double a = peak.Y[100];  // the highest count in the band
  for (const auto& b : bl) {
    EXPECT_TRUE(Near(b->GetPar(0), 2 * a * 1e-4, 1e-12));
    EXPECT_EQ(b->GetPar(1), 90);
    EXPECT_TRUE(Near(b->GetPar(2), 19.0 / 20, 1e-12));  // (x_last − x_first)/n
  }
  // The damped methods get past the duplicate; they share the peak between the two bands.
  for (int kind : {1, 4}) {
    SetMinimizerKind(kind);
    ASSERT_TRUE(bl.Fit(peak.X, peak.Y)) << kind;
    EXPECT_TRUE(Near(bl.Eval(100.5), peak.Y[100], 1e-4)) << kind;
    EXPECT_TRUE(TErrorList::TakeAll().empty());
  }
}

TEST(TBandList, EmptyCountsGiveEachMinimizersCode) {
  TBandFitSettingsGuard guard;
  // No counts: the height is bounded to 0, position and width have no effect on the model. The
  // chi-square fitter stops at the zero diagonal (no message); Marquardt (on the residuals) finds
  // no step that lowers a zero objective and raises its damping until it gives up, as from any
  // exact start; the simplex meets the singular matrix; BFGS starts with a zero gradient and
  // returns the zero curve, which does fit empty counts. Nobody presents anything but a zero height.
  const THisto zero({});
  const struct {
    int kind;
    bool ok;
    const char* message;
  } kinds[] = {{0, false, nullptr},
               {1, false, "Too high Marquardt's parameter"},
               {3, false, " Singular hessian matrix "},
               {4, true, nullptr}};
  for (const auto& k : kinds) {
    SetMinimizerKind(k.kind);
    TBandList bl;
    bl.Add(Band(90, 110));
    EXPECT_EQ(bl.Fit(zero.X, zero.Y), k.ok) << k.kind;
    std::vector<std::string> expected;
    if (k.message) expected.push_back(std::string("ERROR: ") + k.message);
    EXPECT_EQ(TErrorList::TakeAll(), expected) << k.kind;
    EXPECT_EQ(bl[0]->GetPar(0), 0) << k.kind;
    EXPECT_EQ(bl.Eval(100.5), 0) << k.kind;
  }
}

// ---- Streams ----------------------------------------------------------------------------------

// One band of every class, every field set.
TBandList EveryClass() {
  TBandList bl;
  bl.Base.SetOrder(2);
  bl.Base.pars = {1.5, -0.25, 0.125};
  bl.Base.XValues = {1, 2};
  auto fill = [](TBandPars& b, double x) {
    b.B0 = x + 0.5;
    b.Index = 3;
    b.Band = {static_cast<float>(x - 10), static_cast<float>(x + 10.25)};
    b.Count = 1234;
    b.Average = x + 0.1;
    b.Variance = 12.5;
    b.PValue = 0.25;
    b.Name = "P \xe2\x80\x93 " + std::to_string(static_cast<int>(x));
    b.Ban = true;
    b.Below = x > 100;
    b.Allow = x > 150;
    for (int k = 0; k < b.GetParCount(); ++k) {
      b.SetPar(k, x + k);
      b.SetAmin(k, -k);
      b.SetAmax(k, 1000 + k);
    }
    if (b.GetParCount() > 1) {
      b.ParFixes[1] = true;
      b.ParGroups[0] = 4;
    }
    b.XValues = {x, x + 1};
  };
  auto plain = std::make_unique<TBandPars>();
  fill(*plain, 20);
  bl.Add(std::move(plain));
  auto g = std::make_unique<TGaussBand>();
  fill(*g, 50);
  bl.Add(std::move(g));
  auto lg = std::make_unique<TLogGaussBand>();
  fill(*lg, 80);
  bl.Add(std::move(lg));
  auto ft = std::make_unique<TFlatTopBand>();
  fill(*ft, 110);
  bl.Add(std::move(ft));
  auto mg = std::make_unique<TMultiGBand>(4);
  fill(*mg, 140);
  bl.Add(std::move(mg));
  auto mix = std::make_unique<TGaussMixture>();
  mix->MaxGaussNumber = 7;
  auto s1 = std::make_unique<TGaussBand>();
  fill(*s1, 170);
  auto s2 = std::make_unique<TLogGaussBand>();
  fill(*s2, 180);
  mix->List.Add(std::move(s1));
  mix->List.Add(std::move(s2));
  mix->SetParCount(6);
  fill(*mix, 175);
  bl.Add(std::move(mix));
  return bl;
}

TEST(TBandListStream, EveryClassRoundTripsByteForByte) {
  const TBandList bl = EveryClass();
  TByteWriter w;
  bl.SaveToStream(w);
  TByteReader r(w.Bytes());
  TBandList back;
  back.LoadFromStream(r);
  EXPECT_EQ(r.Remaining(), 0u);
  ASSERT_EQ(back.Count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(back[i]->ClassName(), bl[i]->ClassName());
    EXPECT_EQ(back[i]->Name, bl[i]->Name);
    EXPECT_EQ(back[i]->ParFixes, bl[i]->ParFixes);
    EXPECT_EQ(back[i]->XValues, bl[i]->XValues);
  }
  EXPECT_EQ(back.Base.pars, bl.Base.pars);
  const auto* mix = dynamic_cast<const TGaussMixture*>(back[5]);
  ASSERT_NE(mix, nullptr);
  EXPECT_EQ(mix->MaxGaussNumber, 7);
  ASSERT_EQ(mix->List.Count(), 2);
  EXPECT_EQ(mix->GetPar(4), 179);  // parameter 1 of sub-band 1, as the mixture set it
  TByteWriter w2;
  back.SaveToStream(w2);
  EXPECT_EQ(w2.Bytes(), w.Bytes());

  // Each band alone, through CreateFromStream and Clone.
  for (const auto& b : bl) {
    TByteWriter one;
    b->SaveToStream(one);
    TByteReader rr(one.Bytes());
    const std::unique_ptr<TBandPars> c = TBandPars::CreateFromStream(rr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(rr.Remaining(), 0u);
    TByteWriter again;
    b->Clone()->SaveToStream(again);
    EXPECT_EQ(again.Bytes(), one.Bytes()) << b->ClassName();
  }
}

TEST(TBandListStream, RecordLayoutOfANormalBand) {
  TGaussBand g;
  g.pars = {1, 2, 3};
  g.Band = {4, 5};
  g.Name = "G";
  g.Allow = true;
  TByteWriter w;
  g.SaveToStream(w);
  test::Bytes b;
  b.UInt(10, 4);
  for (char ch : std::string("TGaussBand")) b.UInt(static_cast<uint8_t>(ch), 2);
  b.UInt(2, 4).UInt(3, 4);                                          // version, ParCount
  b.UInt(3, 4).F64(1).F64(2).F64(3);                                // pars
  b.UInt(3, 4).F64(-kMaxSingle).F64(-kMaxSingle).F64(-kMaxSingle);  // amins
  b.UInt(3, 4).F64(kMaxSingle).F64(kMaxSingle).F64(kMaxSingle);     // amaxs
  b.UInt(3, 4).UInt(0, 4).UInt(0, 4).UInt(0, 4);                    // groups
  b.UInt(3, 4).UInt(-1, 4).UInt(-1, 4).UInt(-1, 4);                 // indices
  b.UInt(3, 4).U8(0).U8(0).U8(0);                                   // fixes
  b.UInt(0, 4);                                                     // XValues
  b.UInt(1, 4).F64(0).F32(4).F32(5).F64(0).F64(0).F64(0).F64(0);    // band part
  b.UInt(1, 4).UInt('G', 2).U8(0).U8(1).U8(0);                      // name, flags
  b.UInt(3, 4);                                                     // the normal band's tail
  EXPECT_EQ(std::string(w.Bytes().begin(), w.Bytes().end()), b.str());
}

TEST(TBandListStream, VersionOneIsAnOlderPeakList) {
  // int32 1, count 2, two peak records (the first of version 1 without the last flags).
  test::Bytes b;
  b.UInt(1, 4).UInt(2, 4);
  b.UInt(1, 4).F64(64).F64(900).F64(64.5).F64(3.5).F32(58).F32(71).F64(12000).F64(64.4).F64(9).F64(0.7);
  b.UInt(2, 4).UInt('G', 2).UInt('1', 2).U8(0);
  b.UInt(2, 4).F64(0).F64(250).F64(129).F64(7).F32(118).F32(140).F64(5000).F64(129.2).F64(30).F64(0.2);
  b.UInt(2, 4).UInt('G', 2).UInt('2', 2).U8(1).U8(1).U8(1);
  b.UInt(0xAB, 1);  // whatever follows belongs to the next record
  TByteReader r(b.str());
  TBandList bl;
  bl.LoadFromStream(r);
  EXPECT_EQ(r.Remaining(), 1u);
  ASSERT_EQ(bl.Count(), 2);
  for (const auto& band : bl) EXPECT_EQ(band->ClassName(), "TGaussBand");
  EXPECT_EQ(bl[0]->pars, (std::vector<double>{900, 64.5, 3.5}));
  EXPECT_EQ(bl[0]->B0, 64);
  EXPECT_EQ(bl[0]->Band, (TBandRange{58, 71}));
  EXPECT_EQ(bl[0]->Count, 12000);
  EXPECT_EQ(bl[0]->Average, 64.4);
  EXPECT_EQ(bl[0]->Variance, 9);
  EXPECT_EQ(bl[0]->PValue, 0.7);
  EXPECT_EQ(bl[0]->Name, "G1");
  EXPECT_FALSE(bl[0]->Allow);
  EXPECT_EQ(bl[1]->pars, (std::vector<double>{250, 129, 7}));
  EXPECT_EQ(bl[1]->Name, "G2");
  EXPECT_TRUE(bl[1]->Ban);
  EXPECT_TRUE(bl[1]->Allow);
  EXPECT_TRUE(bl[1]->Below);
  EXPECT_EQ(bl.Base.GetOrder(), 1);  // a peak list stores no base line
}

TEST(TBandListStream, OlderRecordPartsLoad) {
  // A mixture written with version 1 of its tail (no MaxGaussNumber) and a band whose
  // TEvalFunction part is of version 1 (no XValues).
  test::Bytes b;
  auto name = [&b](const std::string& s) {
    b.UInt(s.size(), 4);
    for (char ch : s) b.UInt(static_cast<uint8_t>(ch), 2);
  };
  auto evalPart = [&b](int version, std::vector<double> p) {
    b.UInt(version, 4).UInt(p.size(), 4);
    b.UInt(p.size(), 4);
    for (double v : p) b.F64(v);
    for (int v = 0; v < 2; ++v) {
      b.UInt(p.size(), 4);
      for (size_t k = 0; k < p.size(); ++k) b.F64(v == 0 ? 0 : 1e6);
    }
    for (int v = 0; v < 2; ++v) {
      b.UInt(p.size(), 4);
      for (size_t k = 0; k < p.size(); ++k) b.UInt(0, 4);
    }
    b.UInt(p.size(), 4);
    for (size_t k = 0; k < p.size(); ++k) b.U8(0);
    if (version > 1) b.UInt(0, 4);
  };
  auto bandPart = [&b](const char* n) {
    b.UInt(1, 4).F64(0).F32(40).F32(60).F64(0).F64(0).F64(0).F64(0);
    b.UInt(1, 4).UInt(n[0], 2).U8(0).U8(0).U8(0);
  };
  name("tgaussmixture");  // class names compare without case
  evalPart(2, {100, 50, 4});
  bandPart("M");
  b.UInt(1, 4);  // tail version 1: no MaxGaussNumber
  b.UInt(2, 4);  // its list
  evalPart(2, {0, 0});
  b.UInt(1, 4);
  name("TGaussBand");
  evalPart(1, {100, 50, 4});
  bandPart("S");
  b.UInt(3, 4);
  TByteReader r(b.str());
  const std::unique_ptr<TBandPars> band = TBandPars::CreateFromStream(r);
  EXPECT_EQ(r.Remaining(), 0u);
  auto* mix = dynamic_cast<TGaussMixture*>(band.get());
  ASSERT_NE(mix, nullptr);
  EXPECT_EQ(mix->MaxGaussNumber, 50);
  ASSERT_EQ(mix->List.Count(), 1);
  EXPECT_EQ(mix->List[0]->Name, "S");
  EXPECT_TRUE(mix->List[0]->XValues.empty());
  EXPECT_EQ(mix->GetPar(1), 50);
}

TEST(TBandListStream, UnknownClassIsReportedAndSkipped) {
  TBandFitSettingsGuard guard;
  test::Bytes one;
  one.UInt(12, 4);
  for (char ch : std::string("TLorentzBand")) one.UInt(static_cast<uint8_t>(ch), 2);
  TByteReader r(one.str());
  EXPECT_EQ(TBandPars::CreateFromStream(r), nullptr);
  EXPECT_EQ(TErrorList::TakeAll(), std::vector<std::string>{"ERROR: Unknown Class: TLorentzBand"});

  // In a list: the record is left out and the list still loads.
  TBandList empty;
  TByteWriter w;
  empty.SaveToStream(w);
  std::string bytes(w.Bytes().begin(), w.Bytes().end());
  bytes.replace(bytes.size() - 4, 4, std::string("\x01\x00\x00\x00", 4));  // count 1
  bytes += one.str();
  bytes += std::string(100, '\x55');  // the unknown record's own fields, not understood
  TByteReader lr(bytes);
  TBandList bl;
  bl.Add(1, 2, 3);
  bl.LoadFromStream(lr);
  EXPECT_EQ(bl.Count(), 0);
  EXPECT_EQ(TErrorList::TakeAll(), std::vector<std::string>{"ERROR: Unknown Class: TLorentzBand"});
}

TEST(TBandListStream, GarbledStreamsFailAndLeaveTheListAlone) {
  TBandFitSettingsGuard guard;
  const TBandList source = EveryClass();
  TByteWriter w;
  source.SaveToStream(w);
  const std::vector<uint8_t>& full = w.Bytes();
  // Every truncation fails with a stream error.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    TByteReader r(full.data(), cut);
    TBandList bl;
    bl.Add(7, 7, 7);
    EXPECT_THROW(bl.LoadFromStream(r), EStreamReadError) << cut;
    ASSERT_EQ(bl.Count(), 1);
    EXPECT_EQ(bl[0]->GetPar(0), 7);
  }
  TErrorList::TakeAll();  // truncated names may read as unknown classes

  auto load = [](const std::string& s) {
    TByteReader r(s);
    TBandList bl;
    bl.LoadFromStream(r);
  };
  for (int version : {0, 3, -1}) {
    test::Bytes b;
    b.UInt(static_cast<uint32_t>(version), 4);
    EXPECT_THROW(load(b.str()), EStreamReadError) << version;
  }
  // A normal band with two parameters.
  TGaussBand g;
  TByteWriter gw;
  g.SaveToStream(gw);
  std::string gs(gw.Bytes().begin(), gw.Bytes().end());
  const size_t countAt = 4 + 2 * 10 + 4;  // name, then the part's version
  gs[countAt] = 2;
  TByteReader gr(gs);
  EXPECT_THROW(TBandPars::CreateFromStream(gr), EStreamReadError);
  // A mixture inside a mixture.
  TGaussMixture inner, outer;
  TByteWriter iw, ow;
  inner.SaveToStream(iw);
  outer.SaveToStream(ow);
  std::string os(ow.Bytes().begin(), ow.Bytes().end());
  os.replace(os.size() - 4, 4, std::string("\x01\x00\x00\x00", 4));  // its list holds one record
  os.append(iw.Bytes().begin(), iw.Bytes().end());
  TByteReader orr(os);
  EXPECT_THROW(TBandPars::CreateFromStream(orr), EStreamReadError);
  // A count beyond what the stream holds is refused before anything is allocated.
  TBaseLine base;
  TByteWriter bw;
  bw.WriteInt32(2);
  base.SaveToStream(bw);
  bw.WriteInt32(0x7FFFFFFF);
  EXPECT_THROW(load(std::string(bw.Bytes().begin(), bw.Bytes().end())), EStreamReadError);
}

}  // namespace
}  // namespace quorix
