#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gates/band_plate.h"
#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "infra/multi_thread.h"
#include "infra/syslog.h"
#include "infra/text_utils.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::BandPlate;
using test::Population;

// Three wells: a diploid one (G1 at 50, G2 at 100), a tetraploid one (G1 at 100) and a mixed one.
BandPlate ThreeWells() {
  return BandPlate(1, 3, {4000, 4000, 4000},
                   {{{50, 2, 0.7}, {100, 3, 0.3}}, {{100, 3, 1.0}}, {{50, 2, 0.4}, {100, 3, 0.6}}});
}

TEST(BandFit, WellFitsOnTheWorkerPoolEqualFitsOneAfterAnother) {
  // 24 wells (three chunks of eight) of diploid, tetraploid and mixed populations, fitted with a
  // normal band and a mixture band.
  std::vector<int32_t> counts(24, 3000);
  std::vector<std::vector<Population>> pops;
  for (int32_t i = 0; i < 24; ++i)
    pops.push_back(i % 3 == 0   ? std::vector<Population>{{50, 2, 0.7}, {100, 3, 0.3}}
                   : i % 3 == 1 ? std::vector<Population>{{100, 3, 1.0}}
                                : std::vector<Population>{{50, 2, 0.4}, {100, 3, 0.6}});
  const auto fitted = [&](TMultiThread* pool) {
    BandPlate p(4, 6, counts, pops);
    p.reg.Pool = pool;
    p.Histograms(256);
    p.AddBand(42, 58);
    p.AddBand(80, 120, gkGaussMixture);
    p.gate.DecomposeAll(3);
    std::vector<double> pars;
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t c = 0; c < 6; ++c)
        for (const auto& m : p.plate.Well(r, c)->Gauss) {
          pars.push_back(m->GetPosition());
          pars.push_back(m->GetHeight());
          pars.push_back(m->Below ? 1 : 0);
        }
    TErrorList::TakeAll();
    return pars;
  };
  TMultiThread pool(3);
  const std::vector<double> alone = fitted(nullptr);
  ASSERT_EQ(alone.size(), 24u * 2 * 3);
  EXPECT_EQ(fitted(&pool), alone);
}

TEST(BandFit, WellFitsFindEachWellsPeaksAndMarkEmptyBands) {
  BandPlate p = ThreeWells();
  p.Histograms(256);
  p.AddBand(42, 58);
  p.AddBand(88, 112);
  p.gate.Gates[0]->SetBan(0, 2, true);
  p.gate.DecomposeAll(3);
  ASSERT_EQ(p.gate.GaussList->Count(), 2);
  EXPECT_EQ((*p.gate.GaussList)[0]->Name, "G1");
  const double step = p.gate.MainHisto->GetStep();
  // The plate fit: peaks within a bin of where the events lie (bins are labelled half a bin low).
  EXPECT_TRUE(test::Near((*p.gate.GaussList)[0]->GetPosition(), 50, 0, step));
  EXPECT_TRUE(test::Near((*p.gate.GaussList)[1]->GetPosition(), 100, 0, step));

  const TWell& diploid = *p.plate.Well(0, 0);
  const TWell& tetraploid = *p.plate.Well(0, 1);
  const TWell& mixed = *p.plate.Well(0, 2);
  ASSERT_EQ(diploid.Gauss.Count(), 2);
  EXPECT_TRUE(diploid.Gauss[0]->GetEnabled());
  EXPECT_TRUE(test::Near(diploid.Gauss[0]->GetPosition(), 50, 0, step));
  EXPECT_TRUE(test::Near(diploid.Gauss[0]->B0, (*p.gate.GaussList)[0]->GetPosition(), 1e-12));
  EXPECT_TRUE(diploid.Gauss[0]->GetParCount() > 2 && !diploid.Gauss[0]->ParFixes[2]) << "widths released";
  EXPECT_TRUE(test::Near(diploid.Gauss[0]->GetWidth(), (*p.gate.GaussList)[0]->GetWidth(), 1e-12))
      << "the plate's width is kept";
  EXPECT_TRUE(tetraploid.Gauss[0]->Below) << "nothing at 50 in the tetraploid well";
  EXPECT_FALSE(tetraploid.Gauss[0]->GetEnabled());
  EXPECT_TRUE(tetraploid.Gauss[1]->GetEnabled());
  EXPECT_TRUE(mixed.Gauss[0]->Ban);
  EXPECT_FALSE(mixed.Gauss[0]->GetEnabled());
  EXPECT_EQ(diploid.YValues.size(), diploid.GetHisto()->Xvalue.size());
  EXPECT_EQ(p.plate.Well(1, 0)->Gauss.Count(), 0) << "a well without events has no histogram to fit";

  p.gate.ApplyRanges(p.plate);
  EXPECT_EQ(diploid.PloidyNumber, 1) << "the first model is ploidy 1 without a diploid band";
  EXPECT_EQ(tetraploid.PloidyNumber, 2);
  p.gate.DiploidPeak = 0;
  p.gate.ApplyRanges(p.plate);
  EXPECT_EQ(diploid.PloidyNumber, 2);
  EXPECT_EQ(tetraploid.PloidyNumber, 4);
  EXPECT_GT(p.plate.Peakmax, 0);
}

TEST(BandFit, ZeroWidthBandsVanishAndAnUnknownKindStopsTheFit) {
  BandPlate p = ThreeWells();
  p.Histograms(256);
  p.AddBand(42, 58);
  p.AddBand(70, 70);
  p.AddBand(88, 112, gkLorentz);
  p.AddBand(120, 130);
  TakeShownMessages();
  p.gate.Decompose(*p.gate.MainHisto);
  EXPECT_EQ(p.gate.GetCount(), 3) << "the zero-width band is gone";
  EXPECT_EQ(TakeShownMessages(), (std::vector<std::string>{kUnknownGateKind}));
  ASSERT_EQ(p.gate.GaussList->Count(), 1) << "the models made before the unknown kind stay, unfitted";
  // Per-well fits copy them; statistics stay answerable.
  p.gate.DecomposeOne(0, 0, 3);
  EXPECT_EQ(p.plate.Well(0, 0)->Gauss.Count(), 1);
  EXPECT_EQ(p.gate.StatCount(), 11);
}

TEST(BandFit, EveryKindOfModelIsFittedOnThePlateAndInTheWells) {
  for (TBandGateKind kind : {gkGauss, gkFlatTop, gkMultiGauss, gkGaussMixture, gkLogGauss}) {
    BandPlate p = ThreeWells();
    p.Histograms(256);
    p.AddBand(42, 58, kind);
    p.AddBand(88, 112, kind);
    std::vector<std::string> logged;
    TSyslog::Instance().SetOnLog([&logged](const std::string& l) { logged.push_back(l); });
    p.gate.DecomposeAll(3);
    TSyslog::Instance().SetOnLog(nullptr);
    TErrorList::TakeAll();
    EXPECT_TRUE(logged.empty()) << kind << ": " << (logged.empty() ? "" : logged[0]);
    ASSERT_EQ(p.gate.GaussList->Count(), 2) << kind;
    const TBandPars& g1 = *p.plate.Well(0, 0)->Gauss[0];
    EXPECT_TRUE(test::Near(g1.Mode(), 50, 0.03)) << kind << " " << g1.Mode();
    EXPECT_TRUE(test::Near(p.gate.GetPloidyNumber((*p.gate.GaussList)[1]->Average), 2, 0.02)) << kind;
  }
}

TEST(BandFit, StatisticsAreNumberedBandByBand) {
  BandPlate p = ThreeWells();
  p.Histograms(256);
  EXPECT_EQ(p.gate.StatCount(), 1);
  EXPECT_EQ(p.gate.StatName(3), "N/A");
  EXPECT_EQ(p.gate.StatValue(0, 0, 3), "0");
  p.AddBand(42, 58, gkGauss, "G1");
  p.AddBand(88, 112, gkGauss, "G2");
  p.AddBand(140, 150, gkGauss, "");
  p.gate.DecomposeAll(3);
  (*p.gate.GaussList)[2]->Name = "";
  EXPECT_EQ(p.gate.StatCount(), 31);
  EXPECT_EQ(p.gate.StatName(0), "Count");
  EXPECT_EQ(p.gate.StatName(11), "G2 count");
  EXPECT_EQ(p.gate.StatName(30), "#3 Chromosomes");
  EXPECT_EQ(TMultiBandGate::StatList()[9], "Chromosome Count");
  EXPECT_EQ(p.gate.StatValue(0), "12000");
  EXPECT_EQ(p.gate.StatValue(1, 0, 0), "4000");
  EXPECT_EQ(p.gate.StatValue(0, 1, 0), "0") << "a well without events";
  EXPECT_EQ(p.gate.StatValue(30, 30, 1), "") << "a well outside the plate";
  EXPECT_EQ(p.gate.StatValue(0, 0, 99), "0") << "a band beyond the models";

  const TBandPars& plateG1 = *(*p.gate.GaussList)[0];
  EXPECT_EQ(p.gate.StatValue(1), std::to_string(RoundToInt32(plateG1.Count)));
  EXPECT_EQ(p.gate.StatValue(2), PercentText(plateG1.Count, 12000));
  EXPECT_EQ(p.gate.StatValue(3), FormatSignificant(plateG1.Average));
  EXPECT_EQ(p.gate.StatValue(9), FormatGeneral(std::round(plateG1.PValue * 100) / 100));

  // The tetraploid well has nothing at 50: its first band is below the noise level.
  EXPECT_FALSE(p.gate.PeakExists(1, 0, 1));
  EXPECT_TRUE(p.gate.PeakExists(1, 0, 11));
  EXPECT_FALSE(p.gate.PeakExists(1, 0, 0));
  for (int k = 4; k <= 7; ++k) EXPECT_EQ(p.gate.StatValue(1, 0, 1 + k), "") << k;
  EXPECT_NE(p.gate.StatValue(1, 0, 1), "");

  // Chromosomes: the first model is ploidy 1, so G2 of a 24-chromosome base holds 48.
  SetMagicNumber(24);
  EXPECT_EQ(p.gate.StatValue(20), "48");
  SetMagicNumber(0.2);
  EXPECT_EQ(GetMagicNumber(), 1);
  SetMagicNumber(24);

  // A selection of kinds: two per band; an unknown kind reads "0.00".
  p.gate.StatSelect({0, 12});
  EXPECT_EQ(p.gate.StatPerBand(), 2);
  EXPECT_EQ(p.gate.StatCount(), 7);
  EXPECT_EQ(p.gate.StatName(3), "G2 count");
  EXPECT_EQ(p.gate.StatValue(0, 0, 4), "0.00");

  // Shift of a well's band mean from the plate's, in units of the band's half-widths.
  p.gate.StatSelect({});
  const TBandPars& w = *p.plate.Well(0, 1)->Gauss[1];
  const double e = (*p.gate.GaussList)[1]->Average, c = w.Average;
  const double expected = c < e ? (c - e) / (e - w.Band.Left) : (c - e) / (w.Band.Right - e);
  EXPECT_TRUE(test::Near(p.gate.StatValueShift(1, 0, 13), expected, 1e-12));
  EXPECT_EQ(p.gate.StatValueShift(1, 0, 12), 0) << "only the band mean has a shift";
}

TEST(BandFit, NumbersAreWrittenWithThreeSignificantDigits) {
  const std::pair<double, const char*> cases[] = {
      {2, "2.00"}, {0.5, "0.500"},  {1234.5, "1230"},        {12.345, "12.3"},  {-12.345, "-12.3"},
      {0, "0.00"}, {9.996, "10.0"}, {0.00123456, "0.00123"}, {99950, "100000"}, {100, "100"}};
  for (auto [v, s] : cases) EXPECT_EQ(FormatSignificant(v), s) << v;
  EXPECT_EQ(PercentText(1, 3), "33.30");
  EXPECT_EQ(PercentText(2, 3), "66.70");
  EXPECT_EQ(PercentText(5, 0), "0");
}

TEST(BandFit, PloidyRangesComeFromThePlateModels) {
  BandPlate p = ThreeWells();
  EXPECT_EQ(p.gate.GetPloidyNumber(50), 0) << "no models";
  p.Histograms(256);
  p.AddBand(42, 58);
  p.AddBand(88, 112);
  p.gate.DecomposeAll(3);
  const TPloidyRanges r = p.gate.GetPloidyRanges();
  EXPECT_EQ(r[0].x1, 42);
  EXPECT_EQ(r[1].x2, 112);
  EXPECT_TRUE(test::Near(r[1].c, (*p.gate.GaussList)[1]->GetPosition(), 1e-12));
  EXPECT_EQ(r[0].Number, 1);
  EXPECT_EQ(r[1].Number, 2);
  EXPECT_EQ(r[2], TPloidyBand{});
  // The reference is the diploid model's fitted position (not the mean of its band).
  p.gate.DiploidPeak = 5;  // invalid: still the first model as ploidy 1
  EXPECT_TRUE(test::Near(p.gate.GetPloidyNumber(2 * (*p.gate.GaussList)[0]->GetPosition()), 2, 1e-12));
  p.gate.DiploidPeak = 1;
  EXPECT_TRUE(test::Near(p.gate.GetPloidyNumber((*p.gate.GaussList)[1]->GetPosition()), 2, 1e-12));
}

TEST(BandFit, IntensitiesAreMeansOfTheBandsEvents) {
  BandPlate p = ThreeWells();
  p.AddBand(42, 58);
  p.AddBand(300, 400);
  p.gate.Apply();
  EXPECT_TRUE(test::Near(p.gate.GetIntensityLin(0, 0), 50, 0.01));
  EXPECT_TRUE(test::Near(p.gate.GetIntensityLog(0, 0), std::log10(50.0), 0.01));
  EXPECT_EQ(p.gate.GetIntensityLin(0, 1), 0) << "no event in the band";
  EXPECT_EQ(p.gate.GetIntensityLin(0, 7), 0) << "no such band";
  EXPECT_EQ(p.gate.GetIntensityLin(9, 0), 0) << "no such parameter";
}

TEST(BandFit, FoundPeaksBecomeBandsOfOneSigmaEachSide) {
  BandPlate p = ThreeWells();
  p.Histograms(256);
  p.gate.FindPeaks("P");
  ASSERT_EQ(p.gate.GetCount(), 2);
  EXPECT_EQ(p.gate.Gates[0]->Caption, "P1");
  EXPECT_TRUE(test::Near(p.gate.Gates[0]->GetThreshold1(), 48, 0, 1.5));
  EXPECT_TRUE(test::Near(p.gate.Gates[0]->GetThreshold2(), 52, 0, 1.5));
  EXPECT_TRUE(test::Near(p.gate.Gates[1]->GetThreshold1(), 97, 0, 1.5));
}

TEST(BandFit, AutomaticGatesCutTheMixtureAtItsValleys) {
  // One peak: a single component leaves the one gate over the shortest 99 % run of bins.
  {
    BandPlate p(1, 1, {4000}, {{{100, 4, 1.0}}});
    p.gate.PopulationGating = false;
    p.Histograms(128);
    const Thistogram& h = *p.gate.MainHisto;
    p.gate.AutoGate(0, "G", false);
    ASSERT_EQ(p.gate.GetCount(), 1);
    EXPECT_EQ(p.gate.Gates[0]->Caption, "S1");
    EXPECT_EQ(p.gate.Gates[0]->Kind, gkGaussMixture);
    // By hand: the shortest run of bins with 99 % of the counts.
    size_t bestLen = h.Yvalue.size() + 1, b1 = 0;
    for (size_t i = 0; i < h.Yvalue.size(); ++i) {
      double s = 0;
      for (size_t j = i; j < h.Yvalue.size(); ++j) {
        s += h.Yvalue[j];
        if (s >= 0.99 * 4000) {
          if (j - i + 1 < bestLen) bestLen = j - i + 1, b1 = i;
          break;
        }
      }
    }
    EXPECT_EQ(p.gate.Gates[0]->GetThreshold1(), h.Xvalue[b1]);
    EXPECT_EQ(p.gate.Gates[0]->GetThreshold2(), h.Xvalue[b1 + bestLen - 1]);
  }
  // Two separated peaks: two mixture gates; dropping the first (the debris of a DNA histogram)
  // leaves the second where its peak is, not stretched down over the first.
  for (bool removeFirst : {false, true}) {
    BandPlate p = ThreeWells();
    p.gate.PopulationGating = false;
    p.Histograms(256);
    p.gate.AutoGate(0, "G", removeFirst);
    TErrorList::TakeAll();
    ASSERT_EQ(p.gate.GetCount(), removeFirst ? 1 : 2);
    EXPECT_EQ(p.gate.Gates[0]->Caption, "S1");
    ASSERT_EQ(p.gate.GaussList->Count(), p.gate.GetCount());
    if (removeFirst) {
      EXPECT_GT(p.gate.Gates[0]->GetThreshold1(), 60);
    } else {
      EXPECT_LT(p.gate.Gates[0]->GetThreshold1(), 47);
    }
    EXPECT_GT(p.gate.Gates[p.gate.GetCount() - 1]->GetThreshold2(), 104);
  }
}

// Automatic gating of a DNA histogram: one band per population, each well's populations fitted
// into them; a fit is not made again while its inputs stay, and is when they change.
TEST(BandFit, AutomaticGatesArePopulations) {
  BandPlate p = ThreeWells();
  p.Histograms(256);
  p.gate.AutoGate(0, "G", true);
  ASSERT_EQ(p.gate.GetCount(), 2) << "50 and 100: the second holds too many events to be a G2";
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(p.gate.Gates[i]->Kind, gkCellCycle);
    EXPECT_EQ(p.gate.Gates[i]->Caption, "G" + std::to_string(i + 1));
  }
  EXPECT_TRUE(p.gate.HasPopulations());
  EXPECT_LT(p.gate.Gates[0]->GetThreshold1(), 50);
  EXPECT_GT(p.gate.Gates[0]->GetThreshold2(), 50);
  EXPECT_LT(p.gate.Gates[1]->GetThreshold1(), 100);
  p.gate.DecomposeAll(3);
  ASSERT_EQ(p.gate.GaussList->Count(), 2);
  EXPECT_TRUE(test::Near((*p.gate.GaussList)[0]->GetPosition(), 50, 0.01));
  EXPECT_TRUE(test::Near((*p.gate.GaussList)[1]->GetPosition(), 100, 0.01));
  // Well 1: 70 % at 50 and 30 % at 100, a population and its G2; well 2: only 100.
  const TWell& w1 = *p.plate.Well(0, 0);
  ASSERT_EQ(w1.Gauss.Count(), 2);
  EXPECT_TRUE(test::Near(w1.Gauss[0]->GetPosition(), 50, 0.01));
  EXPECT_TRUE(test::Near(dynamic_cast<const TCellCycleBand&>(*w1.Gauss[0]).G2Position(), 100, 0.02));
  EXPECT_FALSE(w1.Gauss[1]->GetEnabled());
  EXPECT_EQ(p.gate.LevelBand(w1), 0);
  const TWell& w2 = *p.plate.Well(0, 1);
  EXPECT_FALSE(w2.Gauss[0]->GetEnabled());
  EXPECT_TRUE(test::Near(w2.Gauss[1]->GetPosition(), 100, 0.01));
  EXPECT_EQ(p.gate.LevelBand(w2), 1);
  EXPECT_GT(w2.FitRcs, 0);
  // Levels against the first band as 2C.
  p.gate.DiploidPeak = 0;
  p.gate.ApplyRanges(p.plate);
  EXPECT_EQ(w1.PloidyNumber, 2);
  EXPECT_EQ(w2.PloidyNumber, 4);
  // The same inputs again: nothing is fitted twice (the bands stay the same objects).
  const TBandPars* before = w2.Gauss[1];
  const TBandList* plateFit = p.gate.GaussList.get();
  p.gate.DecomposeAll(3);
  EXPECT_EQ(w2.Gauss[1], before);
  EXPECT_EQ(p.gate.GaussList.get(), plateFit);
  // A ban changes the inputs: every fit is made again, and the banned band is no level.
  p.gate.Gates[1]->SetBan(0, 1, true);
  p.gate.DecomposeAll(3);
  EXPECT_NE(p.gate.GaussList.get(), plateFit);
  EXPECT_TRUE(w2.Gauss[1]->Ban);
  EXPECT_EQ(p.gate.LevelBand(w2), -1);
  // The band kind is kept in the gate's record.
  TByteWriter wr;
  p.gate.Gates[1]->SaveToStream(wr);
  TBandGate back;
  const std::vector<uint8_t> bytes = wr.Take();
  TByteReader rd(bytes);
  back.LoadFromStream(rd);
  EXPECT_EQ(back.Kind, gkCellCycle);
  EXPECT_NE(back.NewModel(), nullptr);
}

TEST(BandFit, ClustersAndPcaCoverTheWellsWithHistograms) {
  struct Case {
    const char* name;
    int32_t cols;
    std::vector<int32_t> counts;
    std::vector<std::vector<Population>> wells;
    int32_t requested, clusters;
  };
  const std::vector<Population> a = {{50, 2, 1.0}}, b = {{100, 3, 1.0}};
  const Case cases[] = {
      {"two kinds", 4, {500, 500, 500, 500}, {a, b, a, b}, 2, 2},
      {"one well", 1, {500}, {a}, 0, 1},
      {"identical wells", 3, {500, 500, 500}, {a, a, a}, 2, 2},
      {"more clusters than wells", 2, {500, 500}, {a, b}, 5, 2},
      {"a well without events", 3, {500, 0, 500}, {a, a, b}, 2, 2},
  };
  for (const Case& c : cases) {
    BandPlate p(1, c.cols, c.counts, c.wells);
    p.Histograms(64);
    p.gate.ClusterAmtExpected = c.requested;
    p.gate.ClusterWells();
    EXPECT_EQ(p.gate.ClusterAmt, c.clusters) << c.name;
    size_t members = 0;
    for (const auto& h : p.gate.ClusterHistos) members += h.size();
    const size_t withData =
        static_cast<size_t>(std::count_if(c.counts.begin(), c.counts.end(), [](int32_t n) { return n > 0; }));
    EXPECT_EQ(members, withData) << c.name;
    EXPECT_EQ(p.gate.GetHistogramMatrix(-1).size(), withData) << c.name;
    for (int32_t col = 0; col < c.cols; ++col)
      EXPECT_EQ(p.plate.Well(0, col)->GetCluster() >= 0, c.counts[static_cast<size_t>(col)] > 0) << c.name;
    EXPECT_EQ(p.plate.Well(1, 0)->GetCluster(), -1) << c.name;
    p.gate.DOPCA(2);
    EXPECT_EQ(p.gate.PcaData.size(), withData) << c.name;
  }
  BandPlate p(1, 4, {500, 500, 500, 500}, {a, b, a, b});
  p.Histograms(64);
  p.gate.ClusterAmtExpected = 2;
  p.gate.ClusterWells();
  EXPECT_EQ(p.plate.Well(0, 0)->GetCluster(), p.plate.Well(0, 2)->GetCluster());
  EXPECT_EQ(p.plate.Well(0, 1)->GetCluster(), p.plate.Well(0, 3)->GetCluster());
  EXPECT_NE(p.plate.Well(0, 0)->GetCluster(), p.plate.Well(0, 1)->GetCluster());
  p.gate.DOPCA(2);
  ASSERT_EQ(p.gate.PcaData.size(), 4u);
  // The first component separates the two kinds of well.
  EXPECT_GT(std::fabs(p.gate.PcaData[0][0] - p.gate.PcaData[1][0]),
            10 * std::fabs(p.gate.PcaData[0][0] - p.gate.PcaData[2][0]));
}

TEST(BandFit, ABusyDecompositionRefusesASecondOne) {
  BandPlate p = ThreeWells();
  p.Histograms(256);
  p.AddBand(42, 58);
  TakeShownMessages();
  bool reentered = false;
  // A failed well fit logs a line; the log's listener tries to start another decomposition.
  TSyslog::Instance().SetOnLog([&](const std::string&) {
    if (!reentered) {
      reentered = true;
      p.gate.DecomposeAll(3);
    }
  });
  p.plate.Well(0, 0)->GetHisto()->Yvalue[0] = NAN;  // this well cannot be fitted
  p.gate.DecomposeAll(3);
  TSyslog::Instance().SetOnLog(nullptr);
  EXPECT_TRUE(reentered);
  EXPECT_EQ(TakeShownMessages(), (std::vector<std::string>{kDecomposeBusy}));
}

TEST(WellStats, CountsPerWellAndMergesEqualConcentrations) {
  BandPlate p(1, 3, {100, 100, 100}, {{{50, 2, 1}}, {{50, 2, 1}}, {{100, 2, 1}}}, 2);
  p.AddBand(45, 55);
  p.gate.Apply();
  p.plate.Well(0, 0)->Pars.Concentration = 1;
  p.plate.Well(0, 1)->Pars.Concentration = 1;
  p.plate.Well(0, 2)->Pars.Concentration = 0.5;
  p.gate.SetSize(3, 1);
  for (int c = 0; c < 3; ++c) p.gate.AddWell(c, 0);
  p.gate.GetWellStats({0, 1}, 4);
  const TWellStatsList& l = *p.gate.WellstatsList;
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l[0].col, 2) << "ascending concentration";
  EXPECT_EQ(l[0].GatedCount, 0);
  EXPECT_EQ(l[1].AverageCount, 2);
  EXPECT_EQ(l[1].TotalCount, 200);
  EXPECT_GT(l[1].GatedCount, 190);
  EXPECT_TRUE(test::Near(l[1].Percent, 100.0 * l[1].GatedCount / l[1].FilteredCount, 1e-12));
  EXPECT_TRUE(test::Near(l[1].Averages[0], 50, 0.01));
  EXPECT_EQ(l[1].YValues[0].size(), static_cast<size_t>(kRegistrarScaleBins));
  double joint = 0;
  for (double v : l[1].MultiHisto.Counts) joint += v;
  EXPECT_EQ(l[1].MultiHisto.Dims, (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(joint, l[1].GatedCount);

  TWellStatsList list;
  TWellStats s;
  s.Concentration = 1;
  s.MultiHisto = {{2}, {1, 1}};
  list.AddWell(s);
  TWellStats t = s;
  t.Control = true;
  list.AddWell(t);
  EXPECT_EQ(list.Count(), 2) << "a control is never merged";
  TWellStats u = s;
  u.MultiHisto = {{3}, {1, 1, 1}};
  EXPECT_THROW(list.AddWell(u), std::runtime_error);
  EXPECT_EQ(list[0].AverageCount, 1) << "nothing merged";
}

}  // namespace
}  // namespace quorix
