// Runs quorix-cli analyze on generated and broken plate folders.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli_run.h"
#include "infra/text_utils.h"
#include "plate_events/plate_fixture.h"
#include "plate_events/plate_simulator.h"
#include "support/json_value.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::JsonValue;

test::RunResult Analyze(const std::string& args, const test::TempDir& home) {
  return test::RunCli("analyze " + args, home);
}

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "' "; }

// A 96-well plate with few events per well; its truth by well name (sample wells only).
std::map<std::string, int32_t> SmallPlate(const std::filesystem::path& dir) {
  TPlateSimOptions o;
  o.Wells = 96;
  o.Events = 1500;
  o.Seed = 11;
  std::map<std::string, int32_t> truth;
  for (const TSimWell& w : SimulatePlate(o, dir))
    if (w.State == wsSample) truth[w.Name] = w.Ploidy;
  return truth;
}

// Share of the sample wells whose level is the simulated one.
double Agreement(const JsonValue& doc, const std::map<std::string, int32_t>& truth) {
  int32_t agree = 0;
  for (const JsonValue& w : doc["wells"].AsArray()) {
    const auto t = truth.find(w["name"].AsString());
    if (t != truth.end()) agree += int32_t(w["ploidy_level"].AsNumber()) == t->second;
  }
  return double(agree) / double(truth.size());
}

TEST(CliAnalyze, BothMethodsFindTheSimulatedLevels) {
  test::TempDir home, dir;
  const auto truth = SmallPlate(dir.path());
  ASSERT_GT(truth.size(), 80u);
  const auto table =
      Analyze(Quoted(dir.path()) + "--json --gates none --method table --reference-2c 90", home);
  ASSERT_EQ(table.status, 0) << table.err;
  const JsonValue t = JsonValue::Parse(table.out);
  EXPECT_EQ(t["plate_type"].AsNumber(), 96);
  EXPECT_EQ(t["reporter"].AsString(), "FL-3-H_DAPI P450 H");
  EXPECT_EQ(t["method"].AsString(), "table");
  EXPECT_EQ(t["wells"].size(), 96u);
  EXPECT_GE(Agreement(t, truth), 0.98);

  const auto peaks = Analyze(
      Quoted(dir.path()) + "--json --gates table --method peaks --reference-2c 90 --diploid-peak 2", home);
  ASSERT_EQ(peaks.status, 0) << peaks.err;
  const JsonValue p = JsonValue::Parse(peaks.out);
  EXPECT_EQ(p["diploid_band"].AsString(), "C2");
  EXPECT_GE(Agreement(p, truth), 0.98);
  const JsonValue& c2 = p["bands"][1];
  EXPECT_EQ(c2["name"].AsString(), "C2");
  EXPECT_TRUE(test::Near(c2["position"].AsNumber(), 90, 0.05)) << "the 2C peak in channels";
  EXPECT_GT(c2["cv"].AsNumber(), 1);
  EXPECT_LT(c2["cv"].AsNumber(), 8);
  const JsonValue& a1 = p["wells"][0];
  EXPECT_EQ(a1["name"].AsString(), "A1");
  EXPECT_EQ(a1["events"].AsNumber(), 1500);
  EXPECT_EQ(a1["stats"]["Count"].AsString(), "1500");
  EXPECT_NE(a1["stats"].Find("C2 Peak Mean"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "INFO" / "Data.ini")) << "nothing is written";
}

// On this plate the diploid population of the plate is fitted into tetraploid well A9 as a trace
// of a dozen events below its G1; the level comes from the well's own G1 all the same.
TEST(CliAnalyze, ATracePopulationBelowTheSampleIsNotTheG1OfTheCall) {
  test::TempDir home, dir;
  TPlateSimOptions o;
  o.Wells = 96;
  o.Seed = 7;
  std::map<std::string, int32_t> truth;
  for (const TSimWell& w : SimulatePlate(o, dir.path()))
    if (w.State == wsSample) truth[w.Name] = w.Ploidy;
  ASSERT_EQ(truth.at("A9"), 4);
  const auto r = Analyze(Quoted(dir.path()) + "--json --reference-2c 90", home);
  ASSERT_EQ(r.status, 0) << r.err;
  const JsonValue doc = JsonValue::Parse(r.out);
  EXPECT_EQ(Agreement(doc, truth), 1.0);
  // The instrument's G2/G1 and the standard stained in every sample well, found.
  EXPECT_TRUE(test::Near(doc["linearity"].AsNumber(), 2, 0.03));
  EXPECT_EQ(doc["standard"]["source"].AsString(), "found in every well");
  EXPECT_TRUE(test::Near(doc["standard"]["position"].AsNumber(), 800, 0.02));
  EXPECT_GE(doc["standard"]["wells"].AsNumber(), 85);
  for (const JsonValue& w : doc["wells"].AsArray()) {
    if (w["name"].AsString() == "A9") {
      EXPECT_EQ(w["ploidy_level"].AsNumber(), 4);
    }
  }
}

TEST(CliAnalyze, DefaultRunGatesAutomaticallyAndPrintsAMap) {
  test::TempDir home, dir;
  const auto truth = SmallPlate(dir.path());
  const auto r = Analyze(Quoted(dir.path()), home);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Layout:     96-well plate"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Plate peaks ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  G1 "), std::string::npos) << "one band per population, named by the prefix";
  EXPECT_NE(r.out.find("\n  H"), std::string::npos) << r.out;
  // The reference was assumed, and the output says so; the flags are counted.
  EXPECT_NE(r.out.find("Reference:  2C at "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(assumed: most common G1 on the plate)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("QC:         low nuclei "), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("Fitting Error"), std::string::npos) << r.err;

  const auto j = Analyze(
      Quoted(dir.path()) + "--json --reference-2c 90 --standard-peak 5 --sample-peak 1 --c-value 2", home);
  ASSERT_EQ(j.status, 0) << j.err;
  const JsonValue doc = JsonValue::Parse(j.out);
  EXPECT_GE(Agreement(doc, truth), 0.99);
  // 90 lies within the 2C band's spread: the band refines it, and the source says so.
  EXPECT_EQ(doc["reference"]["source"].AsString().rfind("given, refined to ", 0), 0u);
  EXPECT_TRUE(test::Near(doc["reference"]["position"].AsNumber(), 90, 0.02));
  EXPECT_NE(doc["qc_counts"].Find("no call"), nullptr);
  for (const JsonValue& w : doc["wells"].AsArray()) {
    const auto t = truth.find(w["name"].AsString());
    if (t == truth.end()) continue;
    SCOPED_TRACE(w["name"].AsString());
    // The sample, then the internal standard at 800.
    const auto& pops = w["populations"].AsArray();
    ASSERT_EQ(pops.size(), 2u);
    EXPECT_TRUE(test::Near(pops[0]["g1"].AsNumber(), 45.0 * t->second, 0.03));
    EXPECT_TRUE(test::Near(pops[1]["g1"].AsNumber(), 800, 0.025)) << "about 150 events of the standard";
    EXPECT_GT(pops[0]["g1_se"].AsNumber(), 0);
    EXPECT_GT(pops[0]["g1_events"].AsNumber(), 500);
    EXPECT_NE(pops[0].Find("g2"), nullptr);
    EXPECT_TRUE(pops[1]["g2"].IsNull()) << "the standard's G2 lies off the scale";
    EXPECT_GE(w["debris_events"].AsNumber(), 0);
    EXPECT_GE(w["offscale_events"].AsNumber(), 0);
    EXPECT_GT(w["rcs"].AsNumber(), 0);
    EXPECT_TRUE(w["qc"].IsArray());
    // The sample over the standard: the level over 2 times 90/800, within its interval.
    const double ratio = w["ratio"].AsNumber();
    EXPECT_TRUE(test::Near(ratio, pops[0]["g1"].AsNumber() / pops[1]["g1"].AsNumber(), 1e-6));
    EXPECT_LT(w["ratio_ci95"][0].AsNumber(), ratio);
    EXPECT_GT(w["ratio_ci95"][1].AsNumber(), ratio);
    EXPECT_TRUE(test::Near(w["c_value"].AsNumber(), 2 * ratio, 1e-9));
    EXPECT_TRUE(w["chromosomes"].IsNull())
        << "the standard's level is neither given nor called for control wells: never assumed";
  }
}

TEST(CliAnalyze, BadOptionsAreUsageErrors) {
  test::TempDir home, dir;
  const std::string d = Quoted(dir.path());
  const char* bad[] = {"--method both ",       "--gates some ",       "--range-percent 0 ",
                       "--range-percent 100 ", "--min-percent -1 ",   "--reference-2c 0 ",
                       "--reference-2c x ",    "--noise-level 11 ",   "--diploid-peak ' 2' ",
                       "--minimizer newton ",  "--peak-shape round ", "--debris some ",
                       "--aggregates maybe ",  "--standard-peak x ",  "--sample-peak '' ",
                       "--c-value 0 ",         "--qc-high-cv 101 ",   "--qc-low-nuclei -5 ",
                       "--qc-no-call z ",      "--reporter",          "--unknown "};
  for (const char* b : bad) {
    const auto r = Analyze(std::string(b) + (std::string(b) == "--reporter" ? "" : d), home);
    EXPECT_EQ(r.status, 2) << b << r.err;
  }
  EXPECT_EQ(Analyze("--json", home).status, 2) << "no PLATE_DIR";
  EXPECT_EQ(Analyze(d + d, home).status, 2) << "two folders";
  const auto help = Analyze("--help", home);
  EXPECT_EQ(help.status, 0);
  for (const char* flag :
       {"--reporter",    "--method",        "--diploid-peak", "--reference-2c",  "--range-percent",
        "--min-percent", "--minimizer",     "--peak-shape",   "--noise-level",   "--json",
        "--gates",       "--debris",        "--aggregates",   "--standard-peak", "--sample-peak",
        "--c-value",     "--qc-low-nuclei", "--qc-high-cv",   "--qc-poor-fit",   "--qc-off-scale",
        "--qc-no-call"})
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
}

TEST(CliAnalyze, FoldersWithoutAPlateExitWithThree) {
  test::TempDir home, dir;
  EXPECT_EQ(Analyze(Quoted(dir.path() / "none"), home).status, 3);
  test::WriteText(dir.path() / "readme.txt", "no wells here");
  const auto r = Analyze(Quoted(dir.path()), home);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("no well file of"), std::string::npos) << r.err;
}

TEST(CliAnalyze, EmptyWellsAndAnUnknownReporterStillGiveAResult) {
  test::TempDir home, dir;
  // Two wells whose events all sit at 0: no peaks, no levels, no crash.
  test::WriteWell(dir.path() / "E_A01.fcs", 20, [](int32_t, int32_t) { return 0.0f; });
  test::WriteWell(dir.path() / "E_B02.fcs", 20, [](int32_t, int32_t) { return 0.0f; });
  const auto r = Analyze(Quoted(dir.path()) + "--json --reporter zzz", home);
  ASSERT_EQ(r.status, 0) << r.err;
  const JsonValue doc = JsonValue::Parse(r.out);
  EXPECT_EQ(doc["wells"][0]["ploidy_level"].AsNumber(), 0);
  EXPECT_NE(r.err.find("no parameter is named 'zzz'; using the most similar, "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quorix
