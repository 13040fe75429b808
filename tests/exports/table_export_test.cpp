/*
 * Checks the CSV tables. GridCsvText writes titles and rows, and WellsTableText builds a wells
 * table from a value callback. ExportGridCsv and ExportWellsTable write these to disk, replacing a
 * file whole or throwing with a message when they cannot.
 */
#include "exports/table_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "exports/export_file.h"
#include "gates/gate_registrar.h"
#include "infra/atomic_file.h"
#include "plate_layout/plate_grid.h"
#include "ploidy/well_qc.h"
#include "support/test_support.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

TEST(TableExport, GridTextHasTitlesThenOneLinePerRow) {
  // A field holding a comma is quoted, each line ends in CRLF, and an empty row still gives an
  // empty line.
  EXPECT_EQ(GridCsvText({"Well", "Ploidy, level"}, {{"A1", "2"}, {"B2", ""}, {}}),
            "Well,\"Ploidy, level\"\r\nA1,2\r\nB2,\r\n\r\n");
}

// The wells grid of a 96-well plate: row 0 the plate row, then the wells in row-major order.
std::string GridValue(int32_t col, int32_t row) {
  if (col == 3) return "histogram";  // never written
  if (row == 0) {
    const char* plateRow[] = {"TOT", "", "9", "", "1000", ""};
    return plateRow[col];
  }
  // Row 0 is the plate row and row n is well n - 1 in row-major order; for example, row 24 gives r
  // 1, c 11, which is B12.
  const int32_t r = (row - 1) / 12, c = (row - 1) % 12;
  switch (col) {
    case 0:
      return TPlateGrid::WellName(c, r);
    case 1:
      return r == 0 && c == 0 ? "leaf sample" : "";
    case 2:
      return std::to_string(r % 3 * 2);
    case 4:
      return std::to_string(row * 10);
    default:
      return row % 2 ? "" : "1.5";
  }
}

TEST(TableExport, WellsTableHasThePlateRowAndEveryWell) {
  const std::vector<std::string> titles = {"Well", "Legend", "Ploidy", "Histogram", "Count", "CV G1 (%)"};
  // There are 97 rows: the plate row and 96 wells. Histogram is left out of the text and fields
  // with blanks are quoted. The plate row gets no level even though the callback gives 9, and an
  // empty statistic becomes 0 while an empty legend stays empty.
  const std::string text = WellsTableText(titles, 97, GridValue);
  std::vector<std::string> lines;
  // Every line must end in CRLF; text without a final CRLF makes the ASSERT stop the test.
  for (size_t at = 0, next; at < text.size(); at = next + 2) {
    next = text.find("\r\n", at);
    ASSERT_NE(next, std::string::npos);
    lines.push_back(text.substr(at, next - at));
  }
  ASSERT_EQ(lines.size(), 98u);  // header, the plate row, 96 wells
  EXPECT_EQ(lines[0], "Well,Legend,Ploidy,Count,\"CV G1 (%)\"");
  EXPECT_EQ(lines[1], "TOT,,,1000,0");  // no level in the plate row; an empty statistic is 0
  EXPECT_EQ(lines[2], "A1,\"leaf sample\",0,10,0");
  EXPECT_EQ(lines[3], "A2,,0,20,1.5");
  // Row 96 gives r 7, c 11, which is H12, with level 7 % 3 * 2 = 2, count 960 and, being even,
  // 1.5.
  EXPECT_EQ(lines[97], "H12,,2,960,1.5");
  EXPECT_EQ(text.find("histogram"), std::string::npos);
}

// A well without QC flags has the one "no flags" text of every table, never a 0.
TEST(TableExport, TheQcColumnKeepsItsTextWhereAStatisticWouldBeZero) {
  const std::vector<std::string> titles = {"Well", "Legend", "Ploidy", "Histogram", "Count", kQcColumnTitle};
  // An empty Count shows 0, but the QC column shows QcText(0) rather than 0.
  const std::string text = WellsTableText(titles, 2, [](int32_t col, int32_t row) -> std::string {
    if (col == 0) return row == 0 ? "TOT" : "A1";
    if (col == 5) return row == 0 ? "no call 1" : QcText(0);
    return {};
  });
  EXPECT_EQ(text, "Well,Legend,Ploidy,Count,QC\r\nTOT,,,0,\"no call 1\"\r\nA1,,,0," + std::string(kQcNoFlags) + "\r\n");
}

TEST(TableExport, FailedWriteLeavesNoFileAndSaysWhy) {
  test::TempDir dir;
  const fs::path missing = dir.path() / "missing" / "table.csv";
  // The missing folder is not created by the failed write.
  EXPECT_THROW(ExportGridCsv(missing, {"a"}, {}), EFileError);
  EXPECT_FALSE(fs::exists(missing.parent_path()));

  // A file in place is replaced whole.
  test::WriteFile(dir.path() / "t.csv", "old content that is longer than the new one");
  ExportWellsTable(dir.path() / "t.csv", {"Well", "Legend", "Ploidy"}, 1,
                   [](int32_t, int32_t) { return "x"; });
  EXPECT_EQ(test::ReadFile(dir.path() / "t.csv"), "Well,Legend,Ploidy\r\nx,x,\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(TableExport, FolderWithoutWritePermissionGivesTheMessage) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  test::TempDir dir;
  const fs::path locked = dir.path() / "locked";
  // Mode 0555 makes the folder read-only, so creating a file inside it must fail with the
  // permission message.
  fs::create_directories(locked);
  ::chmod(locked.c_str(), 0555);
  try {
    ExportGridCsv(locked / "t.csv", {"a"}, {});
    ADD_FAILURE() << "no error";
  } catch (const EExportError& e) {
    EXPECT_STREQ(e.what(), kNoWritePermission);
  }
  ::chmod(locked.c_str(), 0755);
  // Write permission was given back just above, so the temporary folder can be removed; the
  // refused export left no file.
  EXPECT_FALSE(fs::exists(locked / "t.csv"));
}

TEST(TableExport, RawDataWithoutAPlateWritesNothing) {
  test::TempDir dir;
  TGateRegistrarBase registrar(nullptr);  // no settings file
  // With no plate behind the registrar, no file is created.
  ExportRawData(registrar, dir.path() / "raw.csv");
  EXPECT_FALSE(fs::exists(dir.path() / "raw.csv"));
}

}  // namespace
}  // namespace quorix
