// The default analysis of five real files of plant nuclei (flowPloidyData, "FL3 INT LIN"), as one
// plate, against flowPloidy's fits of the same files (../shared/data/ploidy): each G1 mean within
// 0.5 % of flowPloidy's single-cut or multi-cut fit, the B/A ratio within 0.3 %. Prints the table.
//
// flowPloidy's ratio_b_a is a ratio of bin numbers, whose zero lies 1.5 channels off the
// channels' zero (bin k holds channels 4k − 3 … 4k); a ratio of DNA contents is one of channel
// means, so the ratio is compared with b_mean_channel / a_mean_channel.
//
// On 240+S flowPloidy's two-sample model (its single-cut fit failed there) fits one broad B
// (CV 7.7 %) over two populations that this analysis fits apart (about 621 and 682): there its B
// must lie between them.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) f.push_back(cell);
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

  std::printf(
      "\nfile      |  our A   our B   B/A     rcs  | flowPloidy SC: A (diff %%)  B (diff %%)  B/A (diff %%) "
      "| MC: A (diff %%)  B (diff %%)  B/A (diff %%) | seconds SC MC\n");
  for (int32_t c = 0; c < 5; ++c) {
    const std::string legend = Trim(v.LegendTable->GetCell(c + 1, 0));
    const std::string file = legend + ".LMD";
    ASSERT_TRUE(reference.count(file)) << legend;
    const TWellSummary& s = v.WellSummary(c, 0);
    SCOPED_TRACE(file);
    ASSERT_GE(s.Populations.size(), 2u);
    const double a = s.Populations[0].G1, b = s.Populations[1].G1;
    std::printf("%-9s | %7.2f %7.2f %7.4f %5.2f |", legend.c_str(), a, b, b / a, s.Rcs);
    bool aMatched = false, bMatched = false, ratioMatched = false;
    for (const char* model : {"SC", "MC"}) {
      const TReferenceFit& r = reference.at(file).at(model);
      if (!r.Fitted) {
        std::printf(" %s: not fitted %36s |", model, "");
        continue;
      }
      const double ratio = r.B / r.A;
      std::printf(" %s: %7.2f (%+5.2f) %7.2f (%+5.2f) %7.4f (%+5.2f) |", model, r.A, Percent(a, r.A), r.B,
                  Percent(b, r.B), ratio, Percent(b / a, ratio));
      aMatched = aMatched || std::fabs(Percent(a, r.A)) <= 0.5;
      if (r.BCv > 6) {
        // One broad B over two populations: it lies between them.
        ASSERT_GE(s.Populations.size(), 3u);
        bMatched = bMatched || (r.B > b && r.B < s.Populations[2].G1);
        ratioMatched = true;
      } else {
        bMatched = bMatched || std::fabs(Percent(b, r.B)) <= 0.5;
        ratioMatched = ratioMatched || std::fabs(Percent(b / a, ratio)) <= 0.3;
      }
    }
    std::printf(" %.3f %.3f\n", reference.at(file).at("SC").Seconds, reference.at(file).at("MC").Seconds);
    EXPECT_TRUE(aMatched) << "A at " << a;
    EXPECT_TRUE(bMatched) << "B at " << b;
    EXPECT_TRUE(ratioMatched) << "B/A " << b / a;
    // The off-scale pile-up of the top channel is counted apart, not taken for a peak.
    EXPECT_GT(s.OffScaleEvents, 300);
    for (const auto& p : s.Populations) EXPECT_LT(p.G1, 1000);
    EXPECT_LT(s.Populations[0].G1CV, 6) << "no debris hump taken for a G1";
  }
  std::printf("all five files, open to calls: %.3f s\n", seconds);
}

}  // namespace
}  // namespace quorix
