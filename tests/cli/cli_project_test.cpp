// quorix-cli analyze with projects and output files.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli_run.h"
#include "exports/xlsx_workbook.h"
#include "infra/text_utils.h"
#include "plate_analysis/project_file.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_simulator.h"
#include "plate_layout/plate_text_files.h"
#include "support/json_value.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::JsonValue;

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "' "; }

test::RunResult Analyze(const std::string& args, const test::TempDir& home) {
  return test::RunCli("analyze " + args, home);
}

void SmallPlate(const std::filesystem::path& dir, uint64_t seed) {
  TPlateSimOptions o;
  o.Wells = 96;
  o.Events = 1500;
  o.Seed = seed;
  SimulatePlate(o, dir);
}

// Every file under the folder with its bytes.
std::map<std::string, std::string> Tree(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      out[std::filesystem::relative(e.path(), dir).string()] = test::ReadFile(e.path());
  return out;
}

std::map<std::string, int32_t> LevelsOf(const JsonValue& doc) {
  std::map<std::string, int32_t> out;
  for (const JsonValue& w : doc["wells"].AsArray())
    out[w["name"].AsString()] = int32_t(w["ploidy_level"].AsNumber());
  return out;
}

constexpr const char* kTableGates = "--json --gates table --method peaks --reference-2c 90 --diploid-peak 2 ";

TEST(CliProject, ProjectSavedByOneRunGivesTheSameCallsInAnother) {
  test::TempDir home, dir, elsewhere;
  SmallPlate(dir.path(), 21);
  const auto first = Analyze(Quoted(dir.path()) + kTableGates + "--save-project", home);
  ASSERT_EQ(first.status, 0) << first.err;
  const auto current = dir.path() / "INFO" / kCurrentProjectFile;
  ASSERT_TRUE(std::filesystem::exists(current));
  const auto project = elsewhere.path() / "run1.qprj";
  std::filesystem::copy_file(current, project);
  std::filesystem::remove(current);

  // The second run brings no gating flags: everything comes from the project.
  const auto before = Tree(dir.path());
  const auto second = Analyze(Quoted(dir.path()) + "--json --project " + Quoted(project), home);
  ASSERT_EQ(second.status, 0) << second.err;
  const JsonValue a = JsonValue::Parse(first.out), b = JsonValue::Parse(second.out);
  EXPECT_EQ(b["diploid_band"].AsString(), "C2");
  EXPECT_EQ(b["bands"].size(), a["bands"].size());
  const auto levels = LevelsOf(a);
  EXPECT_EQ(LevelsOf(b), levels);
  int32_t called = 0;
  for (const auto& [name, level] : levels) called += level > 0;
  EXPECT_GT(called, 80) << "the plate's wells carry levels";
  EXPECT_EQ(Tree(dir.path()), before) << "without --save-project the plate folder stays as it was";
}

TEST(CliProject, DamagedProjectIsRefusedAndNothingIsWritten) {
  test::TempDir home, dir, elsewhere;
  SmallPlate(dir.path(), 22);
  ASSERT_EQ(Analyze(Quoted(dir.path()) + kTableGates + "--save-project", home).status, 0);
  const std::string good = test::ReadFile(dir.path() / "INFO" / kCurrentProjectFile);
  const auto cut = elsewhere.path() / "cut.qprj";
  test::WriteFile(cut, good.substr(0, good.size() / 2));
  const auto before = Tree(dir.path());
  const auto r = Analyze(Quoted(dir.path()) + "--project " + Quoted(cut) + "--save-project --out " +
                             Quoted(elsewhere.path() / "out"),
                         home);
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("Stream Read Error"), std::string::npos) << r.err;
  EXPECT_EQ(Tree(dir.path()), before);
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "out"));
}

TEST(CliProject, OutWritesTheThreeTablesAndXlsxFillsTheTemplate) {
  test::TempDir home, dir, out;
  SmallPlate(dir.path(), 23);
  const auto templ = out.path() / "template.xlsx";
  {
    auto book = TXlsxWorkbook::New();
    book.AddSheet("PloidyPortrait");
    book.Save(templ);
  }
  const auto target = out.path() / "results";
  const auto r =
      Analyze(Quoted(dir.path()) + kTableGates + "--out " + Quoted(target) + "--xlsx " + Quoted(templ), home);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string name = dir.path().filename().string();
  const JsonValue doc = JsonValue::Parse(r.out);
  EXPECT_EQ(doc["files"].size(), 4u);

  const auto wells = SplitTextLines(test::ReadFile(target / (name + "_wells.csv")));
  ASSERT_EQ(wells.size(), 98u) << "header, the plate row and 96 wells";
  EXPECT_TRUE(wells[0].starts_with("Well,Legend,Ploidy,")) << wells[0];
  EXPECT_TRUE(wells[1].starts_with("TOT,,,")) << wells[1];
  const auto levels = LevelsOf(doc);
  EXPECT_TRUE(wells[2].starts_with("A1,")) << wells[2];
  EXPECT_EQ(Split(wells[2], ',')[2], std::to_string(levels.at("A1")));

  const auto ploidy = SplitTextLines(test::ReadFile(target / (name + "_ploidy.csv")));
  ASSERT_FALSE(ploidy.empty());
  EXPECT_EQ(ploidy[0], "Sample,G1 Std,G1 Hybrid,Ratio,CV,C-Value,Ploidy,Chromosomes");

  const auto customer = SplitTextLines(test::ReadFile(target / (name + ".csv")));
  ASSERT_EQ(customer.size(), 96u);
  const auto b3 = Split(customer[12 + 2], ',');
  ASSERT_EQ(b3.size(), 4u);
  EXPECT_EQ(b3[1], "B3");
  EXPECT_EQ(b3[2], std::to_string(levels.at("B3")));

  const auto book = TXlsxWorkbook::Open(target / (name + ".xlsx"));
  const auto cells = book.ReadCells(book.FindSheet("PloidyPortrait"));
  // Row 18, column BA (53) onwards: plate ID, well, level, description.
  ASSERT_TRUE(cells.count({18, 54}));
  EXPECT_EQ(cells.at({18, 54}), "A1");
  EXPECT_EQ(cells.at({18 + 14, 54}), "B3");
  EXPECT_EQ(cells.at({18 + 14, 55}), std::to_string(levels.at("B3")));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "INFO" / kCurrentProjectFile));
}

TEST(CliProject, GatedFilesNeedPregatesAndBadProjectFlagsAreUsageErrors) {
  test::TempDir home, dir;
  SmallPlate(dir.path(), 24);
  const auto gated = Analyze(Quoted(dir.path()) + kTableGates + "--gated Gate1", home);
  EXPECT_EQ(gated.status, 4);
  EXPECT_NE(gated.err.find("more than 2"), std::string::npos) << gated.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Gate1"));

  test::WriteFile(dir.path() / "p.txt", "x");
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"--project " + Quoted(dir.path() / "p.txt"), "Wrong File Extention"},
      {"--project " + Quoted(dir.path() / "absent.qprj"), "Project File can not be found!"},
      {"--gated '..' ", "Invalid Gate Name"},
      {"--xlsx " + Quoted(dir.path() / "none.xlsx"), "does not exist"},
      {"--out", "needs a value"},
  };
  for (const Case& c : cases) {
    const auto r = Analyze(Quoted(dir.path()) + c.args, home);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
  }
  const auto help = Analyze("--help", home);
  for (const char* flag : {"--project", "--out", "--xlsx", "--save-project", "--gated"})
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
}

}  // namespace
}  // namespace quorix
