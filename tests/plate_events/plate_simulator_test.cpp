/*
 * Tests SimulatePlate, which writes a folder of synthetic FCS well files plus truth.csv and a
 * legend table under INFO. It returns one TSimWell per well with its name, file, state and peak
 * positions. The tests read the files back through TFCStream, parse truth.csv with CsvLines, and
 * cross-check the returned truth, the CSV and the event data. They cover byte-identical output for
 * one seed, a CSV line per well file, the well as a token in each file name, and DNA histograms
 * peaking where the truth says. They also cover the refusal of bad options or of a folder already
 * holding files, with ModeOf and CountWithin measuring the peaks.
 */
#include "plate_events/plate_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fcs/fcs_reader.h"
#include "infra/text_utils.h"
#include "plate_layout/nwell_plate.h"
#include "support/test_support.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

// Every file under `dir` (relative path -> bytes).
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).generic_string()] = test::ReadFile(e.path());
  return out;
}

// Lines of a CRLF text file split into comma-separated fields.
std::vector<std::vector<std::string>> CsvLines(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    // A last line without CRLF is reported as a failure and dropped instead of parsed.
    EXPECT_NE(end, std::string::npos) << "every line ends with CRLF";
    if (end == std::string::npos) break;
    out.push_back(Split(text.substr(at, end - at), ','));
    at = end + 2;
  }
  return out;
}

// Only wells, events and seed are set; every other option keeps its TPlateSimOptions default.
std::vector<TSimWell> Simulate(const fs::path& dir, int32_t wells, int32_t events, uint64_t seed) {
  TPlateSimOptions o;
  o.Wells = wells;
  o.Events = events;
  o.Seed = seed;
  return SimulatePlate(o, dir);
}

TEST(PlateSimulator, SameSeedWritesTheSameBytesAndAnotherSeedDoesNot) {
  test::TempDir a, b, c;
  Simulate(a.path() / "plate", 96, 300, 7);
  Simulate(b.path() / "plate", 96, 300, 7);
  Simulate(c.path() / "plate", 96, 300, 8);
  const auto first = Files(a.path() / "plate"), again = Files(b.path() / "plate"),
             other = Files(c.path() / "plate");
  // 96 wells + truth.csv + the legend = 98, with Files descending into INFO.
  ASSERT_EQ(first.size(), 96u + 2) << "the wells, truth.csv and the legend";
  EXPECT_TRUE(first == again) << "same seed, same bytes (time keywords included)";
  ASSERT_EQ(other.size(), first.size());
  int32_t differing = 0;
  for (const auto& [name, bytes] : first) differing += other.at(name) != bytes;
  // All 98 files must differ, truth.csv and the legend included.
  EXPECT_EQ(differing, static_cast<int32_t>(first.size())) << "another seed changes every file";
}

TEST(PlateSimulator, TruthDescribesEveryWellFileWritten) {
  test::TempDir dir;
  const fs::path plate = dir.path() / "plate";
  const int32_t events = 500;
  const std::vector<TSimWell> wells = Simulate(plate, 96, events, 11);
  const auto lines = CsvLines(test::ReadFile(plate / "truth.csv"));
  // One header line plus one line per well: 1 + 96 = 97.
  ASSERT_EQ(lines.size(), 97u);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"well", "file", "status", "ploidy", "g1_position",
                                                "cv_percent", "standard_position", "events", "nuclei"}));
  std::map<std::string, int32_t> states;
  std::set<int32_t> levels;
  std::set<std::string> files;
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto& f = lines[i];
    ASSERT_EQ(f.size(), 9u) << i;
    const TSimWell& w = wells[i - 1];
    SCOPED_TRACE(f[0]);
    // Row by row, named as the plate names its wells, and the same as the returned truth.
    EXPECT_EQ(f[0], std::string(1, static_cast<char>('A' + (i - 1) / 12)) + std::to_string((i - 1) % 12 + 1));
    EXPECT_EQ(f[0], w.Name);
    EXPECT_EQ(f[1], w.FileName);
    EXPECT_EQ(f[2], SimWellStateName(w.State));
    ++states[f[2]];
    files.insert(f[1]);

    TFCStream fcs(plate / f[1]);
    ASSERT_FALSE(fcs.badfile) << fcs.ErrorText;
    const TDataSet& ds = *fcs.dataset[0];
    EXPECT_EQ(ds.GetEventCount(), IntOr(f[7], -1)) << "the stated event count";
    EXPECT_FALSE(ds.Truncated);
    EXPECT_EQ(ds.Version, "3.2");
    EXPECT_EQ(ds.Text.Get_WELLID(), f[0]);
    EXPECT_EQ(ds.Text.ParSomeName(2), "FL-3-H / DAPI P450 H");
    EXPECT_EQ(ds.Text.Get_BEGINDATETIME().substr(0, 11), "2024-01-12T") << "from the seed";

    const int32_t ploidy = IntOr(f[3], -1);
    // An empty well has ploidy 0, blank G1, CV and standard fields, no nuclei, and at least one
    // but fewer events than asked.
    if (f[2] == "empty") {
      EXPECT_EQ(ploidy, 0);
      EXPECT_EQ(f[4] + f[5] + f[6], "") << "no peaks in an empty well";
      EXPECT_EQ(IntOr(f[8], -1), 0);
      EXPECT_GE(ds.GetEventCount(), 1);
      EXPECT_LT(ds.GetEventCount(), events);
      continue;
    }
    EXPECT_EQ(ds.GetEventCount(), events);
    const double g1 = DoubleOr(f[4], 0), cv = DoubleOr(f[5], 0);
    EXPECT_TRUE(ploidy == 2 || ploidy == 3 || ploidy == 4 || ploidy == 6) << ploidy;
    // G1 scales with ploidy from the diploid position: ploidy 3 expects kSimDiploidG1 × 3 / 2.
    EXPECT_TRUE(test::Near(g1, kSimDiploidG1 * ploidy / 2, 0.02)) << g1 << " for level " << ploidy;
    EXPECT_GE(cv, 2.0);
    EXPECT_LE(cv, 6.0);
    EXPECT_EQ(f[6], "800.00");
    // The CSV holds the returned G1 rounded to two decimals.
    EXPECT_EQ(FormatFixed(w.G1, 2), f[4]);
    const int32_t nuclei = IntOr(f[8], -1);
    if (f[2] == "sample") {
      levels.insert(ploidy);
      // With 500 events a sample needs more than 250 nuclei and a failed well fewer than 50.
      EXPECT_GT(nuclei, events / 2);
    } else {
      EXPECT_LT(nuclei, events / 10) << "a failed well holds almost no nuclei";
    }
  }
  // For seed 11 on 96 wells the state counts are fixed, and the samples must cover all four ploidy
  // levels.
  EXPECT_EQ(states, (std::map<std::string, int32_t>{{"empty", 2}, {"failed", 2}, {"sample", 92}}));
  EXPECT_EQ(levels, (std::set<int32_t>{2, 3, 4, 6})) << "every level on the plate";

  std::set<std::string> written;
  for (const auto& e : fs::directory_iterator(plate))
    if (e.path().extension() == ".fcs") written.insert(e.path().filename().string());
  EXPECT_EQ(written, files) << "no well file without a truth line";

  // The legend table as the plate model reads it: every well its own legend.
  TNWellPlate model;
  // The legend is read as a 96-well concentration table; brief 0 is empty exactly for empty wells
  // and otherwise starts with Sample.
  model.SetPlateType(pt96);
  model.LoadCon(plate / "INFO" / "QuorixConcentration.csv");
  for (size_t i = 1; i < lines.size(); ++i) {
    // The name is parsed back to zero-based indices: B10 gives row 1, column 9.
    const int32_t row = lines[i][0][0] - 'A', col = std::stoi(lines[i][0].substr(1)) - 1;
    const std::string legend = model.Well(row, col)->CellInfo->GetBrief(0);
    EXPECT_EQ(legend == "empty", lines[i][2] == "empty") << lines[i][0];
    EXPECT_TRUE(legend == "empty" || legend.rfind("Sample ", 0) == 0) << lines[i][0] << ": " << legend;
  }
}

TEST(PlateSimulator, FileNamesCarryTheirWellAsAToken) {
  test::TempDir dir;
  // Five events keep 384 files small; the last well in row order is P24.
  const std::vector<TSimWell> wells = Simulate(dir.path() / "plate", 384, 5, 3);
  ASSERT_EQ(wells.size(), 384u);
  EXPECT_EQ(wells.back().Name, "P24");
  // Plate cytometer names: tokens separated by "_" and ".", one of them the well as row letter and
  // column number, distinct over the plate.
  const std::regex well("^([A-P])(\\d{1,2})$", std::regex::icase);
  std::set<std::pair<int32_t, int32_t>> places;
  for (const auto& w : wells) {
    std::vector<std::pair<int32_t, int32_t>> found;
    // Splitting on underscores and then dots turns A01.fcs into A01 and fcs.
    for (const auto& part : Split(w.FileName, '_'))
      for (const auto& token : Split(part, '.')) {
        std::smatch m;
        if (std::regex_match(token, m, well))
          found.emplace_back(m[1].str()[0] - 'A', std::stoi(m[2].str()) - 1);
      }
    ASSERT_EQ(found.size(), 1u) << w.FileName;
    // Row and Col are zero-based: A01 maps to (0, 0).
    EXPECT_EQ(found[0], std::make_pair(w.Row, w.Col)) << w.FileName;
    places.insert(found[0]);
  }
  // 384 distinct positions mean no two files name the same well.
  EXPECT_EQ(places.size(), 384u);
}

// Channel of the highest point of the reporter's histogram between `lo` and `hi`, on bins 1 % wide
// (so narrow and wide peaks get the same relative resolution), smoothed over three bins.
double ModeOf(const std::vector<float>& values, double lo, double hi) {
  // Bins are equal in ln v, each 1 % wider than the one below: v = 100 gives ln 100 / 0.00995 ≈
  // 462.8, bin 462, centre exp(462.5 × 0.00995) ≈ 99.7.
  const double step = std::log(1.01);
  std::map<int32_t, double> bins;
  for (float v : values)
    if (v > 1) bins[static_cast<int32_t>(std::floor(std::log(v) / step))] += 1;
  double best = -1, at = 0;
  for (const auto& [b, n] : bins) {
    const double centre = std::exp((b + 0.5) * step);
    // Only bins whose centre lies in [lo, hi) compete, though neighbours outside the range still
    // add to the smoothed count.
    if (centre < lo || centre >= hi) continue;
    const double s = n + (bins.count(b - 1) ? bins[b - 1] : 0) + (bins.count(b + 1) ? bins[b + 1] : 0);
    // Only a strictly larger sum replaces the best, so ties keep the lower bin; a range without
    // bins returns 0.
    if (s > best) best = s, at = centre;
  }
  return at;
}

// Counts values within relWidth of centre, relative to it: centre 200 with 0.1 counts 180 to 220.
int32_t CountWithin(const std::vector<float>& values, double centre, double relWidth) {
  return static_cast<int32_t>(std::count_if(
      values.begin(), values.end(), [&](float v) { return std::abs(v - centre) <= relWidth * centre; }));
}

TEST(PlateSimulator, ReporterHistogramsPeakWhereTheTruthSays) {
  test::TempDir dir;
  const fs::path plate = dir.path() / "plate";
  const std::vector<TSimWell> wells = Simulate(plate, 96, 4000, 5);
  for (const auto& w : wells) {
    SCOPED_TRACE(w.Name);
    TFCStream fcs(plate / w.FileName);
    ASSERT_FALSE(fcs.badfile) << fcs.ErrorText;
    // Parameter index 2 holds the DNA reporter values checked below.
    const std::vector<float>& dna = fcs.dataset[0]->data.Values[2];
    if (w.State == wsEmpty) {
      EXPECT_LT(*std::max_element(dna.begin(), dna.end()), 300.0f) << "only noise at the lowest channels";
      continue;
    }
    // G1 nuclei are counted within 10 % of the true G1; a failed well must have fewer than 200 of
    // 4000.
    const int32_t g1 = CountWithin(dna, w.G1, 0.1);
    if (w.State == wsFailed) {
      EXPECT_LT(g1, 4000 / 20) << "almost no nuclei";
      continue;
    }
    // G1 is sought below 700 and the standard from 700 to 1024, so the two peaks never compete;
    // the truth places the standard at 800.
    EXPECT_TRUE(test::Near(ModeOf(dna, 40, 700), w.G1, 0.05)) << "G0/G1 peak near " << w.G1;
    EXPECT_TRUE(test::Near(ModeOf(dna, 700, 1024), w.Standard, 0.05)) << "standard near " << w.Standard;
    // G2 lies at twice G1 and must exceed 80 events yet stay under half the G1 count.
    const int32_t g2 = CountWithin(dna, 2 * w.G1, 0.1);
    EXPECT_GT(g2, 4000 / 50) << "a G2 peak";
    EXPECT_LT(g2, g1 / 2) << "smaller than G1";
  }
}

TEST(PlateSimulator, BadOptionsAndUsedFoldersAreRefused) {
  test::TempDir dir;
  struct Case {
    const char* what;
    int32_t wells, events;
    const char* message;
  };
  // Well counts other than 96 or 384 and event counts outside 1 to kSimMaxEvents each throw with a
  // fixed message.
  const Case cases[] = {
      {"odd plate", 100, 10, "A plate has 96 or 384 wells, not 100"},
      {"no events", 96, 0, "The events per well must lie between 1 and 10000000"},
      {"too many events", 96, kSimMaxEvents + 1, "The events per well must lie between 1 and 10000000"},
  };
  for (const auto& c : cases) {
    try {
      Simulate(dir.path() / "new", c.wells, c.events, 1);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    // A refused call must not create its target folder.
    EXPECT_FALSE(fs::exists(dir.path() / "new")) << c.what;
  }
  const fs::path used = dir.path() / "used";
  fs::create_directories(used);
  test::WriteFile(used / "Plate1_A01.fcs", "keep me");
  // A folder already holding an .fcs file is refused; its file is neither changed nor joined by
  // new ones.
  EXPECT_THROW(Simulate(used, 96, 10, 1), std::runtime_error);
  EXPECT_EQ(test::ReadFile(used / "Plate1_A01.fcs"), "keep me");
  EXPECT_EQ(Files(used).size(), 1u);
}

}  // namespace
}  // namespace quorix
