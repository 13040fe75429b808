// The default analysis of real DNA histograms from other instruments and organisms.
//
// Five files of plant nuclei (flowPloidyData, "FL3 INT LIN") as one plate, against flowPloidy's
// fits of the same files (../shared/data/ploidy): each G1 mean within 0.5 % of flowPloidy's
// single-cut or multi-cut fit, or of the fit its author corrected by hand where the automatic one
// took a G2 for a sample (734.LMD, 240+S.LMD); no population on a G2. Prints the table.
//
// Forty-eight yeast files (BD LSRII, "FITC-A") as one plate, against the G1 and G2 positions
// published for them (../shared/data/yeast-lsrii/positions.csv, 256-break resolution): the
// population with the most G1 events within 5 % of the G1, and none on the G2.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "infra/csv_text.h"
#include "infra/error_list.h"
#include "infra/text_utils.h"
#include "plate_analysis/vare.h"
#include "ploidy/well_qc.h"
#include "support/test_support.h"

namespace quorix {
namespace {

struct TReferenceFit {
  bool Fitted = false;
  double A = 0, B = 0, BCv = 0, Ratio = 0, Seconds = 0;
};

// file -> debris model ("SC", "MC") -> fit.
std::map<std::string, std::map<std::string, TReferenceFit>> ReadReference(const std::filesystem::path& csv) {
  std::map<std::string, std::map<std::string, TReferenceFit>> out;
  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitCsvFields(line);
    if (f.size() < 12) continue;
    TReferenceFit r;
    r.Fitted = f[2] == "yes";
    r.Seconds = std::stod(f[11]);
    if (r.Fitted) {
      r.BCv = std::stod(f[6]);
      r.Ratio = std::stod(f[7]);
      r.A = std::stod(f[9]);
      r.B = std::stod(f[10]);
    }
    out[f[0]][f[1]] = r;
  }
  return out;
}

double Percent(double ours, double theirs) { return 100 * (ours - theirs) / theirs; }

// The hand-made fits of flowPloidy's vignette, in channels: A and B.
const std::map<std::string, std::pair<double, double>> kCorrected = {{"734.LMD", {202.1, 554.1}},
                                                                     {"240+S.LMD", {307.3, 684.5}}};

TEST(RealNuclei, AgreeWithFlowPloidy) {
  QUORIX_REQUIRE_DATA(fcs, "fcs");
  QUORIX_REQUIRE_DATA(ploidy, "ploidy");
  const auto reference = ReadReference(ploidy / "flowploidy-reference.csv");
  ASSERT_EQ(reference.size(), 5u);
  test::TempDir dir;
  for (const auto& [file, fits] : reference) std::filesystem::copy_file(fcs / file, dir.path() / file);
  TVare v(nullptr, false);
  v.Options.DefaultReporter = "FL3 INT LIN";
  v.LoadContext.DecodedWellsWithoutMap = true;
  const auto t0 = std::chrono::steady_clock::now();
  v.OpenPlate(dir.path(), true);
  ASSERT_TRUE(v.DataLoaded());
  v.AutoGating();
  v.RefreshAll();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  TErrorList::TakeAll();
  TakeShownMessages();
  EXPECT_EQ(v.MplexParName(), "FL3 INT LIN");

  std::printf("\nfile      |  our A   our B   B/A     rcs  | flowPloidy SC: A (diff %%)  B (diff %%) "
              "| MC: A (diff %%)  B (diff %%) | corrected A  B\n");
  for (int32_t c = 0; c < 5; ++c) {
    const std::string legend = Trim(v.LegendTable->GetCell(c + 1, 0));
    const std::string file = legend + ".LMD";
    ASSERT_TRUE(reference.count(file)) << legend;
    const TWellSummary& s = v.WellSummary(c, 0);
    SCOPED_TRACE(file);
    // The two populations with the most G1 nuclei, in order of position.
    std::vector<TPopulationSummary> pops = s.Populations;
    ASSERT_GE(pops.size(), 2u);
    std::sort(pops.begin(), pops.end(), [](const auto& x, const auto& y) { return x.G1Events > y.G1Events; });
    pops.resize(2);
    std::sort(pops.begin(), pops.end(), [](const auto& x, const auto& y) { return x.G1 < y.G1; });
    const double a = pops[0].G1, b = pops[1].G1;
    std::printf("%-9s | %7.2f %7.2f %7.4f %5.2f |", legend.c_str(), a, b, b / a, s.Rcs);
    bool aMatched = false, bMatched = false;
    for (const char* model : {"SC", "MC"}) {
      const TReferenceFit& r = reference.at(file).at(model);
      if (!r.Fitted) {
        std::printf(" %s: not fitted %24s |", model, "");
        continue;
      }
      std::printf(" %s: %7.2f (%+5.2f) %7.2f (%+5.2f) |", model, r.A, Percent(a, r.A), r.B, Percent(b, r.B));
      if (kCorrected.count(file)) continue;  // its automatic fit is known to be wrong
      aMatched = aMatched || std::fabs(Percent(a, r.A)) <= 0.5;
      bMatched = bMatched || std::fabs(Percent(b, r.B)) <= 0.5;
    }
    if (const auto k = kCorrected.find(file); k != kCorrected.end()) {
      std::printf(" %7.2f %7.2f", k->second.first, k->second.second);
      aMatched = std::fabs(Percent(a, k->second.first)) <= 0.5;
      bMatched = std::fabs(Percent(b, k->second.second)) <= 0.5;
    }
    std::printf("\n");
    EXPECT_TRUE(aMatched) << "A at " << a;
    EXPECT_TRUE(bMatched) << "B at " << b;
    // A G2 is its G1's, never a population (G2/G1 lies between 1.9 and 2.1 on this instrument).
    for (const auto& p : s.Populations)
      for (const auto& q : s.Populations) {
        const double r = q.G1 / p.G1;
        EXPECT_FALSE(r > 1.9 && r < 2.1) << "a population at " << q.G1 << ", the G2 of " << p.G1;
      }
    // The off-scale pile-up of the top channel is counted apart, not taken for a peak.
    EXPECT_GT(s.OffScaleEvents, 300);
    for (const auto& p : s.Populations) EXPECT_LT(p.G1, 1000);
    EXPECT_LT(pops[0].G1CV, 6) << "no debris hump taken for a G1";
  }
  std::printf("all five files, open to calls: %.3f s\n", seconds);
}

TEST(RealNuclei, YeastG1AndG2WherePublished) {
  QUORIX_REQUIRE_DATA(yeast, "yeast-lsrii");
  std::map<std::string, std::pair<double, double>> published;  // file -> G1, G2
  {
    std::ifstream in(yeast / "positions.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      const std::vector<std::string> f = SplitCsvFields(line);
      if (f.size() >= 4) published[f[0]] = {std::stod(f[1]), std::stod(f[3])};
    }
  }
  ASSERT_EQ(published.size(), 48u);
  test::TempDir dir;
  for (const auto& [file, at] : published) std::filesystem::copy_file(yeast / file, dir.path() / file);
  TVare v(nullptr, false);
  v.Options.DefaultReporter = "FITC-A";
  v.LoadContext.DecodedWellsWithoutMap = true;
  v.OpenPlate(dir.path(), true);
  ASSERT_TRUE(v.DataLoaded());
  v.AutoGating();
  v.RefreshAll();
  TErrorList::TakeAll();
  TakeShownMessages();
  ASSERT_EQ(v.MplexParName(), "FITC-A");
  const Tdata& d = *v.Data();
  int32_t checked = 0;
  for (int32_t r = 0; r < d.Wells.Height(); ++r)
    for (int32_t c = 0; c < d.Wells.Width(); ++c) {
      const TVial* vial = d.Wells.At(r, c);
      if (!vial || vial->Count <= 0) continue;
      const std::string file = std::filesystem::path(vial->rname).filename().string();
      const auto at = published.find(file);
      if (at == published.end()) continue;
      ++checked;
      SCOPED_TRACE(file);
      const TWellSummary& s = v.WellSummary(c, r);
      ASSERT_FALSE(s.Populations.empty());
      const TPopulationSummary* most = &s.Populations.front();
      for (const auto& p : s.Populations)
        if (p.G1Events > most->G1Events) most = &p;
      // The published positions are breaks of a 256-break histogram (4 channels apart): within
      // 5 % and half a break.
      EXPECT_LE(std::fabs(most->G1 - at->second.first), 0.05 * at->second.first + 2)
          << most->G1 << " vs " << at->second.first;
      for (const auto& p : s.Populations)
        EXPECT_FALSE(test::Near(p.G1, at->second.second, 0.05)) << "a population on the G2 at " << p.G1;
    }
  EXPECT_EQ(checked, 48);
}

}  // namespace
}  // namespace quorix
