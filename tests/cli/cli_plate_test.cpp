// Runs the built quorix-cli on small plate folders.

#include <gtest/gtest.h>

#include <string>

#include "cli_run.h"
#include "plate_events/plate_fixture.h"
#include "support/json_value.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::JsonValue;

using PlateRun = test::RunResult;

PlateRun RunPlate(const std::string& args, const test::TempDir& home) {
  return test::RunCli("plate " + args, home);
}

// Wells A1 (3 events), B12 (5 events) and a broken file.
void Plate(const std::filesystem::path& dir) {
  test::WriteWell(dir / "Run_A01.fcs", 3, test::WellPattern(1));
  test::WriteWell(dir / "Run_B12.fcs", 5, test::WellPattern(2));
  test::WriteText(dir / "Run_C03.fcs", "FCS3.1  broken");
}

TEST(CliPlate, JsonGivesLayoutParametersWellsAndSkippedFiles) {
  test::TempDir home, dir;
  Plate(dir.path());
  const PlateRun r = RunPlate("'" + dir.path().string() + "' --json", home);
  ASSERT_EQ(r.status, 0) << r.err;
  const JsonValue doc = JsonValue::Parse(r.out);
  EXPECT_EQ(doc["plate_type"].AsNumber(), 96);
  EXPECT_EQ(doc["events"].AsNumber(), 8);
  ASSERT_EQ(doc["parameters"].size(), 2u);
  EXPECT_EQ(doc["parameters"][1].AsString(), "DAPI-A_DNA");
  ASSERT_EQ(doc["wells"].size(), 2u);
  EXPECT_EQ(doc["wells"][1]["name"].AsString(), "B12");
  EXPECT_EQ(doc["wells"][1]["file"].AsString(), "Run_B12.fcs");
  EXPECT_EQ(doc["wells"][1]["events"].AsNumber(), 5);
  ASSERT_EQ(doc["skipped"].size(), 1u);
  EXPECT_EQ(doc["skipped"][0]["file"].AsString(), "Run_C03.fcs");
  EXPECT_FALSE(doc["skipped"][0]["reason"].AsString().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "INFO")) << "the command writes nothing into the plate";
}

TEST(CliPlate, TextShowsAPlateMapOfEventCounts) {
  test::TempDir home, dir;
  Plate(dir.path());
  const PlateRun r = RunPlate("'" + dir.path().string() + "'", home);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Layout:     96-well plate (8 x 12)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  A 3 . . . . . . . . . . .\n  B . . . . . . . . . . . 5\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("   2  DAPI-A_DNA"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Skipped files (1):\n  Run_C03.fcs: "), std::string::npos) << r.out;
}

TEST(CliPlate, MissingOrUnusableFoldersFail) {
  test::TempDir home, dir;
  const PlateRun missing = RunPlate("'" + (dir.path() / "none").string() + "'", home);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
  test::WriteText(dir.path() / "file.fcs", "x");
  const PlateRun notFolder = RunPlate("'" + (dir.path() / "file.fcs").string() + "'", home);
  EXPECT_EQ(notFolder.status, 1);
  EXPECT_NE(notFolder.err.find("is not a folder"), std::string::npos) << notFolder.err;
  const PlateRun nothing = RunPlate("'" + dir.path().string() + "'", home);
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.err.find("no well file of"), std::string::npos) << nothing.err;
  EXPECT_NE(nothing.err.find("file.fcs: "), std::string::npos) << nothing.err;
  EXPECT_EQ(RunPlate("", home).status, 2);
  EXPECT_EQ(RunPlate("a b", home).status, 2);
  EXPECT_EQ(RunPlate("--preview x a", home).status, 2);
}

TEST(CliPlate, PreviewLimitsTheEventsPerWell) {
  test::TempDir home, dir;
  Plate(dir.path());
  const PlateRun r = RunPlate("'" + dir.path().string() + "' --json --preview 2", home);
  ASSERT_EQ(r.status, 0) << r.err;
  const JsonValue doc = JsonValue::Parse(r.out);
  EXPECT_EQ(doc["wells"][0]["events"].AsNumber(), 2);
  EXPECT_EQ(doc["wells"][1]["events"].AsNumber(), 2);
}

}  // namespace
}  // namespace quorix
