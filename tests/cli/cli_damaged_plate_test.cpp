// quorix-cli on a simulated plate with one damaged file, first, in the middle and last: the other
// wells keep their levels, the damaged file is named, and the exit status says what happened.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "cli_run.h"
#include "plate_events/plate_fixture.h"
#include "plate_events/plate_simulator.h"
#include "support/damaged_fcs.h"
#include "support/json_value.h"
#include "support/test_support.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;
using test::JsonValue;

std::string Quoted(const fs::path& p) { return "'" + p.string() + "' "; }

std::map<std::string, int32_t> Levels(const JsonValue& doc) {
  std::map<std::string, int32_t> out;
  for (const JsonValue& w : doc["wells"].AsArray())
    out[w["name"].AsString()] = int32_t(w["ploidy_level"].AsNumber());
  return out;
}

void CopyPlate(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(from))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename());
}

TEST(CliDamagedPlate, OtherWellsKeepTheirLevelsAndTheDamagedFileIsNamed) {
  test::TempDir home, base;
  TPlateSimOptions o;
  o.Events = 1500;
  o.Seed = 11;
  SimulatePlate(o, base.path());
  const std::string flags = "--json --reference-2c 90";
  const auto clean = test::RunCli("analyze " + Quoted(base.path()) + flags, home);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const auto cleanLevels = Levels(JsonValue::Parse(clean.out));
  ASSERT_EQ(cleanLevels.size(), 96u);
  const std::string good = test::ReadFile(base.path() / "Plate1_A01.fcs");
  const std::map<std::string, std::string> wells = {
      {"Plate1_A01.fcs", "A1"}, {"Plate1_E06.fcs", "E6"}, {"Plate1_H12.fcs", "H12"}};
  for (const auto& [file, well] : wells) {
    for (const auto& d : test::DamagedCopies(good)) {
      const std::string what = d.what + " as " + file;
      test::TempDir dir;
      CopyPlate(base.path(), dir.path());
      test::WriteFile(dir.path() / file, d.bytes);
      const auto r = test::RunCli("analyze " + Quoted(dir.path()) + flags, home);
      ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
      const auto levels = Levels(JsonValue::Parse(r.out));
      for (const auto& [name, level] : cleanLevels) {
        if (name == well) continue;
        const auto it = levels.find(name);
        ASSERT_NE(it, levels.end()) << what << ": " << name;
        EXPECT_EQ(it->second, level) << what << ": " << name;
      }
      if (d.outcome != test::TDamageOutcome::Any) {
        EXPECT_NE(r.err.find(file), std::string::npos) << what << ": the file is named\n" << r.err;
      }
      if (d.outcome == test::TDamageOutcome::Skipped) {
        EXPECT_NE(r.err.find("skipped " + file + ": "), std::string::npos) << what << "\n" << r.err;
      }
    }
  }
}

TEST(CliDamagedPlate, TheSummaryCountsSkippedFilesAndAPlateOfNoneExitsWithThree) {
  test::TempDir home, dir, none;
  TPlateSimOptions o;
  o.Events = 800;
  o.Seed = 3;
  SimulatePlate(o, dir.path());
  const std::string good = test::ReadFile(dir.path() / "Plate1_A01.fcs");
  test::WriteFile(dir.path() / "Plate1_A01.fcs", test::WithKeyword(good, "$PAR", "4"));
  test::WriteFile(dir.path() / "Plate1_B01.fcs", good.substr(0, 100));
  const auto r = test::RunCli("analyze " + Quoted(dir.path()), home);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("wells with data have a level; 2 files skipped."), std::string::npos) << r.out;

  // $TOT of 2^31 - 1 no longer sinks the plate command either.
  test::WriteFile(dir.path() / "Plate1_C01.fcs", test::WithKeyword(good, "$TOT", "2147483647"));
  const auto plate = test::RunCli("plate --json " + Quoted(dir.path()), home);
  ASSERT_EQ(plate.status, 0) << plate.err;
  const JsonValue doc = JsonValue::Parse(plate.out);
  EXPECT_EQ(doc["skipped"].size(), 2u);
  ASSERT_EQ(doc["incomplete"].size(), 1u);
  EXPECT_EQ(doc["incomplete"][0]["file"].AsString(), "Plate1_C01.fcs");

  // Only damaged files: nothing loads, every file is named, exit status 3.
  test::WriteFile(none.path() / "Plate1_A01.fcs", good.substr(0, 100));
  test::WriteFile(none.path() / "Plate1_A02.fcs", "");
  const auto empty = test::RunCli("analyze " + Quoted(none.path()), home);
  EXPECT_EQ(empty.status, 3) << empty.err;
  EXPECT_NE(empty.err.find("Plate1_A01.fcs"), std::string::npos) << empty.err;
  EXPECT_NE(empty.err.find("Plate1_A02.fcs"), std::string::npos) << empty.err;
}

}  // namespace
}  // namespace quorix
