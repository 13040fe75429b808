// Every example of the manual's quorix-cli chapter runs as written: each `sh` block of
// manual/docs/cli.md is run by bash in a scratch folder that holds what the examples name (a plate
// PLATE, a template "Lab form.xlsx", a project templates/leaf.qprj, a folder of plates for the
// loop), with quorix-cli the program built here. Lines that start other programs (ssh, snakemake)
// are left out.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "exports/xlsx_workbook.h"
#include "plate_events/plate_simulator.h"
#include "support/test_support.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

// The `sh` blocks of a Markdown text, each as its lines.
std::vector<std::vector<std::string>> ShellBlocks(const std::string& markdown) {
  std::vector<std::vector<std::string>> blocks;
  std::istringstream in(markdown);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line == "```sh") {
      inside = true;
      blocks.emplace_back();
    } else if (inside && line.rfind("```", 0) == 0) {
      inside = false;
    } else if (inside) {
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

bool StartsOtherProgram(const std::string& line) {
  return line.rfind("ssh ", 0) == 0 || line.rfind("snakemake ", 0) == 0;
}

void SmallPlate(const fs::path& dir, uint64_t seed) {
  TPlateSimOptions o;
  o.Wells = 96;
  o.Events = 1500;
  o.Seed = seed;
  SimulatePlate(o, dir);
}

TEST(CliManual, EveryShellExampleOfTheCliChapterRuns) {
  const fs::path page = fs::path(QUORIX_SOURCE_DIR) / "manual" / "docs" / "cli.md";
  const auto blocks = ShellBlocks(test::ReadFile(page));
  ASSERT_GE(blocks.size(), 3u) << page;

  test::TempDir home, work;
  const fs::path w = work.path();
  SmallPlate(w / "PLATE", 5);
  SmallPlate(w / "screen" / "2024-05-02", 6);
  SmallPlate(w / "screen" / "2024-05-03", 7);
  {
    auto book = TXlsxWorkbook::New();
    book.AddSheet("PloidyPortrait");
    book.Save(w / "Lab form.xlsx");
  }
  const auto project = test::RunCli("analyze '" + (w / "PLATE").string() + "' --save-project", home);
  ASSERT_EQ(project.status, 0) << project.err;
  fs::create_directories(w / "templates");
  fs::copy_file(w / "PLATE" / "INFO" / "QuorixCurrent.qprj", w / "templates" / "leaf.qprj");
  fs::create_directories(w / "results");

  int examples = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    std::string script = "set -eu\ncd '" + w.string() + "'\nexport QUORIX_HOME='" + home.path().string() +
                         "'\nquorix-cli() { '" + QUORIX_CLI_PATH + "' \"$@\"; }\n";
    bool any = false;
    for (std::string line : blocks[b]) {
      if (StartsOtherProgram(line)) continue;
      // The loop's plates are the scratch folder's.
      if (const auto at = line.find("/data/screen/"); at != std::string::npos)
        line.replace(at, 13, "screen/");
      any = any || line.find("quorix-cli ") != std::string::npos;
      script += line + "\n";
    }
    if (!any) continue;
    ++examples;
    const fs::path file = w / ("example" + std::to_string(b) + ".sh");
    test::WriteFile(file, script);
    const std::string err = (w / "stderr.txt").string();
    const int status = std::system(("bash '" + file.string() + "' >/dev/null 2>'" + err + "'").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script << test::ReadFile(err);
    EXPECT_EQ(test::ReadFile(err).find("failed with status"), std::string::npos)
        << script << test::ReadFile(err);
  }
  EXPECT_GE(examples, 2) << "the chapter's examples were not found";
  // What the examples say they write.
  EXPECT_TRUE(fs::exists(w / "RESULTS" / "PLATE_wells.csv"));
  EXPECT_TRUE(fs::exists(w / "RESULTS" / "PLATE.xlsx"));
  EXPECT_NE(test::ReadFile(w / "results" / "2024-05-03.json").find("\"ploidy_level\""), std::string::npos);
}

}  // namespace
}  // namespace quorix
