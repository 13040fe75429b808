// The calls of the default analysis and how sure each is: the QC flags on wells built to trip
// them, the levels of simulated plates called with and without a reference, where the reference
// came from, and the flags in the wells grid and on the plate map.

#include "ploidy/well_qc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "gates/multi_band_gate.h"
#include "infra/error_list.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_simulator.h"
#include "support/test_support.h"
#include "testkit/recording_canvas.h"

namespace quorix {
namespace {

using test::TempDir;

// A clean well: one population of 6000 G1 nuclei at 180 (CV 3 %) called as 4C against 90, and an
// internal standard.
TWellSummary CleanWell() {
  TWellSummary s;
  s.Populations = {{0, 180, 3, 0.05, 6000, 360, 800, 500, 2, {}}, {1, 800, 2.5, 0.2, 1200, std::nullopt, 0, 40, 0, {}}};
  s.Events = 10000;
  s.OffScaleEvents = 30;
  s.Rcs = 1.4;
  s.Level = 4;
  return s;
}

TEST(WellQc, EachFlagFiresOnAWellBuiltToTripIt) {
  const TQcOptions o;
  EXPECT_EQ(WellQcFlags(CleanWell(), o, 90, 0.05, 0), 0u) << "a clean well";
  struct TCase {
    const char* Name;
    std::function<void(TWellSummary&)> Spoil;
    uint32_t Flags;
    double Reference = 90;
  };
  const TCase cases[] = {
      {"few nuclei",
       [](TWellSummary& s) { s.Populations[0].G1Events = 600, s.Populations[1].G1Events = 300; },
       qcLowNuclei},
      {"a wide G1", [](TWellSummary& s) { s.Populations[0].G1CV = 5.4; }, qcHighCV},
      {"a wide standard", [](TWellSummary& s) { s.Populations[1].G1CV = 7; }, qcHighCV},
      {"a poor fit", [](TWellSummary& s) { s.Rcs = 4.5; }, qcPoorFit},
      {"off-scale", [](TWellSummary& s) { s.OffScaleEvents = 1200; }, qcOffScale},
      {"no level", [](TWellSummary& s) { s.Level = 0; }, qcNoCall},
      // 2·225/90 = 5.0 is sure; 2·202.5/90 = 4.5 lies on the boundary between 4 and 5.
      {"between two levels",
       [](TWellSummary& s) {
         s.Populations[0].G1 = 202.5;
         s.Level = 4;
       },
       qcNoCall},
      {"an uncertain position near a boundary",
       [](TWellSummary& s) {
         s.Populations[0].G1 = 198;  // 4.4: 0.1 from the boundary, 2.2 % of the level
         s.Populations[0].G1SE = 3;  // 1.5 %: 1.96 of them reach past 4.5
       },
       qcNoCall},
      {"nothing found at all",
       [](TWellSummary& s) {
         s.Populations.clear();
         s.Level = 0;
       },
       qcLowNuclei | qcNoCall},
      // The flags speak of the populations the call comes from: a small, wide trace population
      // of debris beside them leaves a clean call clean.
      {"a wide trace population beside the call",
       [](TWellSummary& s) {
         TPopulationSummary debris;
         debris.Band = 2;
         debris.G1 = 40;
         debris.G1CV = 14;
         debris.G1Events = 150;
         s.Populations.insert(s.Populations.begin(), debris);
       },
       0},
  };
  for (const TCase& c : cases) {
    TWellSummary s = CleanWell();
    c.Spoil(s);
    // Band 1 is the internal standard the ratio is taken against.
    EXPECT_EQ(WellQcFlags(s, o, c.Reference, 0.05, 0, true, 1), c.Flags) << c.Name;
  }
  // Each threshold follows its setting, and 0 turns its flag off.
  TWellSummary s = CleanWell();
  s.Populations[0].G1CV = 5.4;
  s.Rcs = 4.5;
  TQcOptions loose;
  loose.MaxCV = 6;
  loose.MaxRcs = 0;
  EXPECT_EQ(WellQcFlags(s, loose, 90, 0.05, 0), 0u);
  s.Populations[0].G1 = 202.5;
  loose.NoCallZ = 0;
  EXPECT_EQ(WellQcFlags(s, loose, 90, 0.05, 0), 0u) << "no call only without a level";
  // Without populations (bands of other kinds, the table method) only what needs none is judged.
  TWellSummary none = CleanWell();
  none.Populations.clear();
  none.Rcs = 0;
  none.OffScaleEvents = 1200;
  EXPECT_EQ(WellQcFlags(none, o, 90, 0, -1, false), qcOffScale);
  none.Level = 0;
  EXPECT_EQ(WellQcFlags(none, o, 90, 0, -1, false), qcOffScale | qcNoCall);
  EXPECT_EQ(QcText(qcLowNuclei | qcNoCall), "low nuclei, no call");
  EXPECT_EQ(QcText(0), "");
}

// Levels against truth.csv of a simulated plate: sample wells right, and the plate's QC.
struct TPlateRun {
  int32_t Samples = 0, Right = 0;
  std::map<std::string, std::string> Status;  // well -> status of the truth
};

std::map<std::string, std::pair<std::string, int32_t>> ReadTruth(const std::filesystem::path& dir) {
  std::map<std::string, std::pair<std::string, int32_t>> truth;
  std::ifstream in(dir / "truth.csv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    std::string well, file, status, ploidy;
    std::getline(ss, well, ',');
    std::getline(ss, file, ',');
    std::getline(ss, status, ',');
    std::getline(ss, ploidy, ',');
    truth[well] = {status, std::stoi(ploidy)};
  }
  return truth;
}

// The default analysis as the command line runs it: open, "+A", recompute.
void AnalyseByDefault(TVare& v, const std::filesystem::path& dir) {
  v.LoadContext.DecodedWellsWithoutMap = true;
  v.OpenPlate(dir, true);
  ASSERT_TRUE(v.DataLoaded());
  if (v.MainGate->GetParIndex() != v.ReporterIndex()) v.MplexParChange(v.ReporterIndex());
  v.AutoGating();
  v.RefreshAll();
  TErrorList::TakeAll();
  TakeShownMessages();
}

TPlateRun Score(const TVare& v, const std::filesystem::path& dir) {
  TPlateRun run;
  for (const auto& [well, truth] : ReadTruth(dir)) {
    if (truth.first != "sample") continue;
    const int32_t row = well[0] - 'A', col = std::stoi(well.substr(1)) - 1;
    ++run.Samples;
    run.Right += v.Plate->Well(row, col)->PloidyNumber == truth.second;
  }
  return run;
}

TEST(DefaultAnalysis, CallsTheLevelsOfSimulatedPlates) {
  const struct {
    int32_t Wells;
    uint64_t Seed;
  } plates[] = {{96, 11}, {96, 12}, {96, 13}, {384, 14}};
  for (const auto& p : plates) {
    SCOPED_TRACE(std::to_string(p.Wells) + " wells, seed " + std::to_string(p.Seed));
    TempDir dir;
    TPlateSimOptions o;
    o.Wells = p.Wells;
    o.Seed = p.Seed;
    SimulatePlate(o, dir.path());
    TVare v(nullptr, false);
    AnalyseByDefault(v, dir.path());
    EXPECT_TRUE(v.MainGate->HasPopulations());
    // No reference given: the most common G1, the simulator's 2C.
    EXPECT_EQ(v.Reference().Source, kReferenceAssumed);
    EXPECT_TRUE(test::Near(v.Reference().Position, kSimDiploidG1, 0.02));
    const TPlateRun run = Score(v, dir.path());
    EXPECT_GE(run.Right, 0.99 * run.Samples) << run.Right << " of " << run.Samples;
    // Empty and failed wells are flagged; at least 90 % of the sample wells show every nucleus
    // count they should.
    int32_t flaggedOdd = 0, odd = 0;
    for (const auto& [well, truth] : ReadTruth(dir.path())) {
      const int32_t row = well[0] - 'A', col = std::stoi(well.substr(1)) - 1;
      const uint32_t qc = v.Plate->Well(row, col)->QcFlags;
      if (truth.first == "sample") {
        EXPECT_EQ(qc & (qcLowNuclei | qcOffScale), 0u) << well;
      } else {
        ++odd;
        flaggedOdd += (qc & qcLowNuclei) != 0;
      }
    }
    EXPECT_EQ(flaggedOdd, odd);
  }
}

// Plates that behave like real instruments and tissues: the default path (no reference, no band
// numbers) calls at least 99 % of the sample wells right on every seed, and says what it found.
TEST(DefaultAnalysis, CallsPlatesOfRealInstruments) {
  struct TCase {
    const char* Name;
    std::function<void(TPlateSimOptions&)> Set;
  };
  const TCase cases[] = {
      {"G2/G1 1.75", [](TPlateSimOptions& o) { o.Linearity = 1.75; }},
      {"G2/G1 2.2", [](TPlateSimOptions& o) { o.Linearity = 2.2; }},
      {"G2 outnumbering G1", [](TPlateSimOptions& o) { o.G2Share = 0.55; }},
      {"an endopolyploid peak", [](TPlateSimOptions& o) { o.EndoShare = 0.12; }},
      {"a standard among the samples", [](TPlateSimOptions& o) { o.StandardPosition = 112; }},
      {"narrow peaks", [](TPlateSimOptions& o) { o.MinCV = 1, o.MaxCV = 2; }},
  };
  for (const TCase& k : cases)
    for (const uint64_t seed : {31u, 32u}) {
      SCOPED_TRACE(std::string(k.Name) + ", seed " + std::to_string(seed));
      TempDir dir;
      TPlateSimOptions o;
      o.Seed = seed;
      k.Set(o);
      SimulatePlate(o, dir.path());
      TVare v(nullptr, false);
      AnalyseByDefault(v, dir.path());
      const TPlateRun run = Score(v, dir.path());
      EXPECT_GE(run.Right, 0.99 * run.Samples) << run.Right << " of " << run.Samples;
      // The standard stained in every sample well is found where it was put.
      if (!v.Standard()) {
        ADD_FAILURE() << "no standard found";
        continue;
      }
      EXPECT_EQ(v.Standard()->Source, kStandardFound);
      EXPECT_TRUE(test::Near(v.Standard()->Found.Position, o.StandardPosition, 0.02));
      // The instrument's ratio, fitted over the wells.
      EXPECT_TRUE(test::Near(v.Linearity(), o.Linearity, 0.03)) << v.Linearity();
      // No population is a G2, and an endopolyploid peak is its population's.
      for (const TWell* w : v.Plate->EnumerateWells()) {
        const TWellSummary& s = v.WellSummary(w->Col, w->Row);
        for (size_t i = 0; i + 1 < s.Populations.size(); ++i)
          for (size_t j = i + 1; j < s.Populations.size(); ++j) {
            const double r = s.Populations[j].G1 / s.Populations[i].G1;
            EXPECT_FALSE(std::fabs(r / o.Linearity - 1) < 0.03 &&
                         s.Populations[j].G1Events < 0.9 * s.Populations[i].G1Events &&
                         std::fabs(s.Populations[j].G1 - o.StandardPosition) > 0.05 * o.StandardPosition)
                << "a G2 at " << s.Populations[j].G1 << " listed as a population";
          }
      }
    }
}

// A given reference is the reference: a band refines it only within its own CV.
TEST(DefaultAnalysis, AGivenReferenceStaysGiven) {
  TempDir dir;
  TPlateSimOptions o;
  o.Seed = 23;
  SimulatePlate(o, dir.path());
  for (const auto& [given, position, source] :
       {std::tuple<const char*, double, std::string>{"210", 210, kReferenceGiven},
        {"91", 90, std::string(kReferenceGiven) + ", refined to "}}) {
    TVare v(nullptr, false);
    v.Options.RangeReference = given;
    v.Options.ReferenceGiven = true;
    AnalyseByDefault(v, dir.path());
    SCOPED_TRACE(given);
    EXPECT_EQ(v.Reference().Source.substr(0, source.size()), source);
    EXPECT_TRUE(test::Near(v.Reference().Position, position, 0.02)) << v.Reference().Position;
  }
}

TEST(DefaultAnalysis, TheReferenceSaysWhereItCameFrom) {
  TempDir dir;
  TPlateSimOptions o;
  o.Seed = 21;
  SimulatePlate(o, dir.path());
  {
    TVare v(nullptr, false);
    v.Options.RangeReference = "90";
    v.Options.ReferenceGiven = true;
    AnalyseByDefault(v, dir.path());
    // The 2C band lies within its spread of 90: it refines the reference, and says so.
    EXPECT_EQ(v.Reference().Source.rfind(std::string(kReferenceGiven) + ", refined to ", 0), 0u)
        << v.Reference().Source;
    EXPECT_TRUE(test::Near(v.Reference().Position, 90, 0.02));
    EXPECT_GT(v.Reference().SE, 0);
    EXPECT_GE(Score(v, dir.path()).Right, 0.99 * Score(v, dir.path()).Samples);
  }
  {
    // Standard wells: those of INFO/StandardWells.csv, here the first 4C sample wells of the truth.
    std::string lines = "V1\r\n";
    int32_t n = 0;
    for (const auto& [well, truth] : ReadTruth(dir.path()))
      if (truth.first == "sample" && truth.second == 4 && n++ < 3)
        lines += std::to_string(well[0] - 'A') + "," + std::to_string(std::stoi(well.substr(1)) - 1) + "\r\n";
    std::filesystem::create_directories(dir.path() / "INFO");
    std::ofstream(dir.path() / "INFO" / kStandardWellsFile) << lines;
    TVare v(nullptr, false);
    AnalyseByDefault(v, dir.path());
    // The standards are taken as 2C: every level is half of what it is.
    EXPECT_EQ(v.Reference().Source, kReferenceStandardWells);
    EXPECT_TRUE(test::Near(v.Reference().Position, 2 * kSimDiploidG1, 0.03));
    for (const auto& [well, truth] : ReadTruth(dir.path())) {
      if (truth.first == "sample" && truth.second == 4) {
        EXPECT_EQ(v.Plate->Well(well[0] - 'A', std::stoi(well.substr(1)) - 1)->PloidyNumber, 2) << well;
      }
    }
  }
}

TEST(DefaultAnalysis, FlagsReachTheWellsGridAndThePlateMap) {
  TempDir dir;
  TPlateSimOptions o;
  o.Seed = 22;
  const std::vector<TSimWell> wells = SimulatePlate(o, dir.path());
  TVare v(nullptr, false);
  AnalyseByDefault(v, dir.path());
  const auto& columns = v.WellColumns();
  ASSERT_EQ(columns.back(), kQcColumn);
  const int32_t qc = static_cast<int32_t>(columns.size()) - 1;
  int32_t flagged = 0;
  for (const TSimWell& w : wells) {
    const int32_t gridRow = w.Row * 12 + w.Col + 1;
    const TWell& cell = *v.Plate->Well(w.Row, w.Col);
    EXPECT_EQ(v.Grid1GetValue(qc, gridRow), QcText(cell.QcFlags)) << w.Name;
    const TWellSummary& s = v.WellSummary(w.Col, w.Row);
    EXPECT_EQ(s.Qc, cell.QcFlags) << w.Name;
    if (w.State == wsEmpty) {
      EXPECT_TRUE(s.Populations.empty()) << w.Name;
      EXPECT_EQ(v.Grid1GetValue(qc, gridRow), "low nuclei, no call") << w.Name;
    }
    if (w.State == wsSample) {
      // The sample and the internal standard, ascending, with the G2 of the sample.
      ASSERT_EQ(s.Populations.size(), 2u) << w.Name;
      EXPECT_TRUE(test::Near(s.Populations[0].G1, w.G1, 0.01)) << w.Name;
      EXPECT_TRUE(test::Near(s.Populations[1].G1, w.Standard, 0.01)) << w.Name;
      EXPECT_TRUE(s.Populations[0].G2.has_value()) << w.Name;
      EXPECT_EQ(s.Events, w.Events);
    }
    flagged += cell.QcFlags != 0;
  }
  // The plate row counts them; the plate map marks a flagged well and only it.
  EXPECT_NE(v.Grid1GetValue(qc, 0).find("low nuclei"), std::string::npos);
  ASSERT_GT(flagged, 0);
  for (const TSimWell& w : wells) {
    TWell& cell = *v.Plate->Well(w.Row, w.Col);
    cell.SetRect(0, 0, 40, 40);
    TRecordingCanvas canvas;
    cell.Paint(canvas);
    bool marked = false;
    for (const auto* call : canvas.CallsOf(TRecordingCanvas::Op::Polygon))
      marked = marked || call->brush.color == kQcMarkColor;
    EXPECT_EQ(marked, cell.QcFlags != 0 && cell.GetEnabled()) << w.Name;
  }
  // A project keeps the populations (band lists of version 3) and gives the same calls back.
  const std::filesystem::path project = dir.path() / "populations.qprj";
  v.WriteProject(project);
  TVare again(nullptr, false);
  again.LoadContext.DecodedWellsWithoutMap = true;
  again.UseCurrentProject = false;
  again.OpenPlate(dir.path(), true);
  again.LoadProject(project);
  TErrorList::TakeAll();
  ASSERT_TRUE(again.MainGate->HasPopulations());
  for (const TSimWell& w : wells) {
    EXPECT_EQ(again.Plate->Well(w.Row, w.Col)->PloidyNumber, v.Plate->Well(w.Row, w.Col)->PloidyNumber)
        << w.Name;
    EXPECT_EQ(again.Plate->Well(w.Row, w.Col)->QcFlags, v.Plate->Well(w.Row, w.Col)->QcFlags) << w.Name;
  }
  // A threshold changed: the flags follow at once.
  v.SetQcHighCV(0);
  v.SetQcLowNuclei(0);
  v.SetQcNoCall(0);
  v.SetQcPoorFit(0);
  for (const TSimWell& w : wells) {
    if (w.State == wsSample) {
      EXPECT_EQ(v.Plate->Well(w.Row, w.Col)->QcFlags, 0u) << w.Name;
    }
  }
}

}  // namespace
}  // namespace quorix
