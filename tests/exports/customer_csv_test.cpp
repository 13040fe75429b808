/*
 * Checks the customer CSV of a plate's legend and levels. CustomerRecords turns each well of a
 * TNWellPlate that has a legend table into one record. CustomerCsvText and BrennExport write those
 * records as one CRLF line per well, and BrennImport and BrennImportText read such lines back into
 * the table and PlateID. Opening a plate looks for its own CSV before the one in the INFO folder.
 * A second group fills the same records into an xlsx workbook from a template, a sheet name and a
 * start cell, and falls back to a CSV path chosen through a callback when the workbook cannot be
 * made.
 */
#include "exports/customer_csv.h"

#include <gtest/gtest.h>

#include <string>

#include "exports/xlsx_workbook.h"
#include "infra/error_list.h"
#include "plate_events/plate_data.h"
#include "plate_layout/nwell_plate.h"
#include "plate_layout/plate_text_files.h"
#include "support/test_support.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;
using Cells = std::map<std::pair<int32_t, int32_t>, std::string>;

// A plate model with its legend table; a few wells carry a level and a legend text.
struct TPlateModel {
  // The plate keeps a pointer to table, which is already built here because it is declared before
  // plate; swapping the two members would hand the plate an unconstructed table. With PlateID left
  // empty, the expected lines begin with Plate7, the last part of this PlateName, not the folder.
  explicit TPlateModel(TPlateType type = pt96) : plate(nullptr, &table) {
    plate.SetPlateType(type);
    plate.PlateName = (fs::path("plates") / "Plate7").string();
  }
  TConTable table;
  TNWellPlate plate;
};

// Table cells are addressed (column, row), with column 0 holding the row letters; wells are
// addressed (row, column) from 0. So SetCell(12, 1) and Well(1, 11) both mean B12. H3 gets a level
// but an empty legend, so it has a level in every record and no description cell in the workbook.
void Label(TPlateModel& m) {
  m.table.SetCell(1, 0, "leaf sample");  // A1
  m.plate.Well(0, 0)->PloidyNumber = 2;
  m.table.SetCell(12, 1, "root");  // B12
  m.plate.Well(1, 11)->PloidyNumber = 4;
  m.table.SetCell(3, 7, "");  // H3: no text, level 6
  m.plate.Well(7, 2)->PloidyNumber = 6;
}

std::vector<std::string> Lines(const std::string& text) { return SplitTextLines(text); }

// The legend cells (column 1 on) that hold text.
Cells Legend(const TConTable& t) {
  // Keys are (row, column), so two tables compare equal only when the same cells hold the same
  // texts. Column 0 is skipped because it holds row letters, not legend text.
  Cells out;
  for (int32_t r = 0; r < t.RowCount(); ++r)
    for (int32_t c = 1; c < t.ColCount(); ++c)
      if (!t.GetCell(c, r).empty()) out[{r, c}] = t.GetCell(c, r);
  return out;
}

TEST(CustomerCsv, EveryLegendCellGivesOneLineRowByRow) {
  TPlateModel m;
  Label(m);
  // Lines come in row-major order, so well (r, c) is line r * 12 + c: B12 is 12 + 11 = 23 and H3
  // is 7 * 12 + 2 = 86. A well without a level shows 0, and one without text ends in an empty
  // field.
  const auto lines = Lines(CustomerCsvText(CustomerRecords(m.plate)));
  ASSERT_EQ(lines.size(), 96u);
  EXPECT_EQ(lines[0], "Plate7,A1,2,leaf sample");  // a blank stays as it is: no quoting
  EXPECT_EQ(lines[1], "Plate7,A2,0,");
  EXPECT_EQ(lines[12 + 11], "Plate7,B12,4,root");
  EXPECT_EQ(lines[7 * 12 + 2], "Plate7,H3,6,");
  EXPECT_EQ(lines[95], "Plate7,H12,0,");

  m.plate.PlateID = "P-0042";
  EXPECT_EQ(CustomerRecords(m.plate).front().PlateID, "P-0042");
  // Without a legend table there are no records at all, rather than 96 empty ones.
  TNWellPlate noTable;
  noTable.SetPlateType(pt96);
  EXPECT_TRUE(CustomerRecords(noTable).empty());
}

TEST(CustomerCsv, WrittenFileReadsBackIntoLegendAndPlateId) {
  test::TempDir dir;
  TPlateModel m(pt384);
  m.plate.PlateID = "P1";
  // SetCell(24, 15) is P24, the last well of a 384-well plate, so the round trip covers both
  // corners as well as a multibyte text.
  m.table.SetCell(1, 0, "a b");
  m.table.SetCell(24, 15, "last well");
  m.table.SetCell(10, 3,
                  "Gr\xC3\xBC"
                  "n");
  BrennExport(m.plate, dir.path() / "out.csv");
  const std::string bytes = test::ReadFile(dir.path() / "out.csv");
  // Fourteen bytes cover the whole first line with its CRLF and the first byte of the next line,
  // which also begins with the plate ID.
  EXPECT_EQ(bytes.substr(0, 14), "P1,A1,0,a b\r\nP");
  EXPECT_EQ(Lines(bytes).size(), 384u);

  TPlateModel back(pt384);
  // A cell the file does not name must be empty after import, because the import clears the old
  // legend before it fills in the file's wells.
  back.table.SetCell(5, 5, "stale");
  ASSERT_TRUE(BrennImport(back.plate, dir.path() / "out.csv"));
  EXPECT_EQ(back.plate.PlateID, "P1");
  EXPECT_EQ(Legend(back.table), Legend(m.table));
  EXPECT_EQ(back.table.GetCell(0, 3), "D");  // the row letters stay

  BrennExport(m.plate, "");  // no file name: nothing
  EXPECT_FALSE(fs::exists(dir.path() / "missing" / "x.csv"));
  // A folder that does not exist makes the export throw, and the folder is not created.
  EXPECT_THROW(BrennExport(m.plate, dir.path() / "missing" / "x.csv"), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(CustomerCsv, ImportReadsWellsAndPlateIdLineByLine) {
  TPlateModel m;
  m.plate.PlateID = "old";
  m.table.SetCell(2, 2, "cleared");
  // Fields are split at each ';', ',' or ':'. The well is the first letter followed by digits in
  // the second field, case ignored, with at most two digits, and it is checked against the 8 x 12
  // table. The fourth field becomes the legend, and lines are applied in order.
  const std::string text =
      "P1;B12;4;leaf\r\n"         // semicolons
      "X,b3,2,lower case\n"       // row letter of any case
      "Y:C7\r\n"                  // two fields: ignored
      "  ,D4,1,keeps the id\r\n"  // blank plate ID keeps the last one
      "Z,Q5,1,no row Q\r\n"       // no well
      "Z,A13,1,no column 13\r\n"  // beyond a 96-well table
      "Z,A0,1,no column 0\r\n"
      "Z,H12,1\r\n"                  // three fields: plate ID only
      "W,xxE11yy,1,inside text\r\n"  // the first match inside the field
      "W,F123,1,two digits\r\n"      // F12
      "W,G1,1,a:b;c,d\r\n"           // cut at the first separator
      "  V  ,A1,,  padded  \r\n";    // the plate ID trimmed, the text not
  BrennImportText(m.plate, text);
  // The three-field H12 line set the ID to Z, and the last line's trimmed V replaced it.
  EXPECT_EQ(m.plate.PlateID, "V");
  // Keys are (row, column) of the table: b3 lands at {1, 3} and F123 reads as F12 at {5, 12}. The
  // cell at (2, 2) is gone because import empties the legend first.
  const Cells expected = {{{1, 12}, "leaf"},        {{1, 3}, "lower case"},  {{3, 4}, "keeps the id"},
                          {{4, 11}, "inside text"}, {{5, 12}, "two digits"}, {{6, 1}, "a"},
                          {{0, 1}, "  padded  "}};
  EXPECT_EQ(Legend(m.table), expected);
}

TEST(CustomerCsv, MissingFileChangesNothing) {
  test::TempDir dir;
  TPlateModel m;
  m.plate.PlateID = "kept";
  m.table.SetCell(1, 0, "kept");
  // Both calls return false before touching the plate, so the old ID and legend survive.
  EXPECT_FALSE(BrennImport(m.plate, dir.path() / "none.csv"));
  EXPECT_FALSE(BrennImport(m.plate, dir.path()));  // a folder is no file
  EXPECT_EQ(m.plate.PlateID, "kept");
  EXPECT_EQ(m.table.GetCell(1, 0), "kept");
}

TEST(CustomerCsv, HostileTextIsReadWithoutHarm) {
  TPlateModel m;
  const std::string cases[] = {
      std::string("P\0,A1,2,nul\0inside", 18),
      ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,",
      std::string(200000, ';'),
      "P," + std::string(100000, 'A') + "1,2,x",
      "\xFF\xFE,A1,2,\xE9t\xE9",  // no UTF-8: read as Windows-1252
      "\r\r\n\n\r",
      "P,A1,2,x\rQ,A2,3,y",  // a lone CR ends a line
  };
  // All cases run on the same plate, and after each one the table must still have its 13 columns
  // (row letters plus 12) and 8 rows, whatever the text held.
  for (const auto& c : cases) {
    BrennImportText(m.plate, c);
    EXPECT_EQ(m.table.ColCount(), 13);
    EXPECT_EQ(m.table.RowCount(), 8);
  }
  // Only the last case decides what remains, since each import clears the legend first. Its lone
  // CR ends the first line, so Q from the second line is the ID and both wells are filled.
  EXPECT_EQ(m.plate.PlateID, "Q");
  EXPECT_EQ(m.table.GetCell(1, 0), "x");
  EXPECT_EQ(m.table.GetCell(2, 0), "y");
  // Text that is not valid UTF-8 is stored converted to UTF-8, in the plate ID as well as in the
  // legend.
  BrennImportText(m.plate, "\xFF\xFE,A1,2,\xE9t\xE9");
  EXPECT_EQ(m.plate.PlateID, "\xC3\xBF\xC3\xBE");
  EXPECT_EQ(m.table.GetCell(1, 0), "\xC3\xA9t\xC3\xA9");
}

TEST(CustomerCsv, OpeningAPlateTriesItsOwnFileThenTheInfoFile) {
  test::TempDir dir;
  Tdata data("Plate7", 0, 1);
  data.fPath = dir.path();
  TPlateModel m;
  // Neither file exists yet, so the call returns false and nothing is read.
  EXPECT_FALSE(ImportCustomerFileOnOpen(m.plate, data));
  fs::create_directories(InfoFolder(dir.path()));
  test::WriteFile(InfoFolder(dir.path()) / kCustomerFileInInfo, "Info,A2,1,from info\r\n");
  EXPECT_TRUE(ImportCustomerFileOnOpen(m.plate, data));
  EXPECT_EQ(m.plate.PlateID, "Info");
  // Once the plate folder holds Plate7.csv it is used instead of the INFO file, and the legend
  // then holds only its well A3.
  test::WriteFile(dir.path() / "Plate7.csv", "Own,A3,1,from plate folder\r\n");
  EXPECT_TRUE(ImportCustomerFileOnOpen(m.plate, data));
  EXPECT_EQ(m.plate.PlateID, "Own");
  EXPECT_EQ(Legend(m.table), (Cells{{{0, 3}, "from plate folder"}}));
}

TEST(CustomerCsv, StartCellComesFromRowAndColumnTexts) {
  const struct {
    std::string row, col;
    int32_t r, c;
  } cases[] = {{"18", "BA", 18, 53}, {"1", "AA", 1, 27},   {"5", "a", 5, 1},  {"x", "B", 1, 2},
               {"", "", 1, 1},       {" 7 ", " c ", 7, 3}, {"3", "A1", 3, 1}, {"-2", "Z", -2, 26}};
  // A row text that is no number gives 1, and so does an empty one. Blanks around either text are
  // trimmed. A column is read from its leading letters with case ignored, so A1 gives 1 and BA
  // gives 2 * 26 + 1 = 53. A negative row passes through unchanged.
  for (const auto& t : cases) {
    EXPECT_EQ(SheetStartRow(t.row), t.r) << t.row;
    EXPECT_EQ(SheetStartCol(t.col), t.c) << t.col;
  }
}

// The spreadsheet fill: a template workbook with a sheet of the given name.
struct TFill : ::testing::Test {
  // Clearing the shown messages and the error list first lets later checks count exactly what one
  // export added. The template has a cover sheet and a PloidyPortrait sheet whose only cell is A1.
  void SetUp() override {
    TakeShownMessages();
    TErrorList::TakeAll();
    Label(model);
    model.plate.PlateID = "P9";
    TXlsxWorkbook t = TXlsxWorkbook::New();
    t.SetCellText(0, 1, 1, "cover");
    t.SetCellText(t.AddSheet("PloidyPortrait"), 1, 1, "header");
    t.Save(templ);
  }
  TWorkbookExportResult Fill(const fs::path& tpl, std::string_view sheet, std::string_view row,
                             std::string_view col, const fs::path& out) {
    // The callback supplies the CSV path used when the workbook cannot be written. asked counts
    // its calls, and an empty answer stands for a cancelled question.
    return BrennExport(
        model.plate,
        [this] {
          ++asked;
          return answer;
        },
        tpl, sheet, row, col, out);
  }
  test::TempDir dir;
  fs::path templ = dir.path() / "template.xlsx";
  fs::path out = dir.path() / "Plate7.xlsx";
  TPlateModel model;
  int asked = 0;
  fs::path answer;
};

TEST_F(TFill, RecordsGoIntoTheNamedSheetFromTheStartCell) {
  // The sheet name matches case-insensitively. Records fill four columns from BA (53): plate ID,
  // well, level and legend, one row per well from row 18. So B12, record 23, lands on row 41 and
  // H12 on row 113.
  const auto r = Fill(templ, "ploidyportrait", "18", "BA", out);
  ASSERT_TRUE(r.Workbook) << r.Failure;
  EXPECT_EQ(r.File, out);
  EXPECT_EQ(asked, 0);
  const TXlsxWorkbook wb = TXlsxWorkbook::Open(out);
  ASSERT_EQ(wb.SheetCount(), 2);
  const Cells cells = wb.ReadCells(1);
  EXPECT_EQ(cells.size(), 1u + 96u * 3u + 2u);  // the header; a description only where there is text
  EXPECT_EQ(cells.at({1, 1}), "header");
  EXPECT_EQ(cells.at({18, 53}), "P9");
  EXPECT_EQ(cells.at({18, 54}), "A1");
  EXPECT_EQ(cells.at({18, 55}), "2");
  EXPECT_EQ(cells.at({18, 56}), "leaf sample");
  EXPECT_EQ(cells.at({18 + 23, 54}), "B12");
  EXPECT_EQ(cells.at({18 + 23, 55}), "4");
  EXPECT_EQ(cells.at({18 + 23, 56}), "root");
  EXPECT_EQ(cells.at({18 + 95, 54}), "H12");
  EXPECT_FALSE(cells.count({18 + 96, 53}));
  EXPECT_EQ(wb.ReadCells(0), (Cells{{{1, 1}, "cover"}}));
  // The template itself is not changed.
  EXPECT_EQ(TXlsxWorkbook::Open(templ).ReadCells(1), (Cells{{{1, 1}, "header"}}));
}

TEST_F(TFill, StartCellAndSheetFollowTheOptions) {
  const struct {
    std::string sheet, row, col;
    int32_t sheetIndex, r, c;
  } cases[] = {{"PloidyPortrait", "1", "AA", 1, 1, 27},
               {"PloidyPortrait", "4", "a", 1, 4, 1},
               {"PloidyPortrait", "x", "C", 1, 1, 3},
               {"New Sheet", "2", "B", 2, 2, 2}};
  for (const auto& t : cases) {
    // New Sheet is not in the template, so it is added as the third sheet. A row text of x starts
    // at row 1, and the column a means column 1.
    const auto r = Fill(templ, t.sheet, t.row, t.col, out);
    ASSERT_TRUE(r.Workbook) << r.Failure;
    const TXlsxWorkbook wb = TXlsxWorkbook::Open(out);
    ASSERT_EQ(wb.FindSheet(t.sheet), t.sheetIndex) << t.sheet;
    const Cells cells = wb.ReadCells(t.sheetIndex);
    EXPECT_EQ(cells.at({t.r, t.c}), "P9") << t.row << " " << t.col;
    EXPECT_EQ(cells.at({t.r, t.c + 1}), "A1");
    EXPECT_EQ(cells.at({t.r + 95, t.c + 1}), "H12");
  }
}

TEST_F(TFill, WithoutTemplateANewWorkbookStartsAtA1) {
  // Both an empty path and a missing file give a fresh one-sheet workbook, and the start cell
  // options are ignored: P9 goes to A1 and H12 to row 96.
  for (const fs::path& tpl : {fs::path(), dir.path() / "none.xlsx"}) {
    const auto r = Fill(tpl, "PloidyPortrait", "18", "BA", out);
    ASSERT_TRUE(r.Workbook) << r.Failure;
    const TXlsxWorkbook wb = TXlsxWorkbook::Open(out);
    EXPECT_EQ(wb.SheetCount(), 1);
    EXPECT_EQ(wb.ReadCells(0).at({1, 1}), "P9");
    EXPECT_EQ(wb.ReadCells(0).at({96, 2}), "H12");
  }
}

TEST_F(TFill, UnreadableTemplateGivesANewWorkbookAndAnError) {
  test::WriteFile(templ, "no workbook");
  // Unlike a missing template, a file that is no workbook keeps the start cell (row 3, column B)
  // and adds one line naming the cause to the error list.
  const auto r = Fill(templ, "PloidyPortrait", "3", "B", out);
  ASSERT_TRUE(r.Workbook) << r.Failure;
  EXPECT_EQ(TXlsxWorkbook::Open(out).ReadCells(0).at({3, 2}), "P9");
  const auto lines = TErrorList::TakeAll();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no zip archive"), std::string::npos) << lines[0];
}

TEST_F(TFill, FailureShowsWhyAndWritesTheCsvToTheFileAsked) {
  answer = dir.path() / "fallback.csv";
  const struct {
    std::string name;
    fs::path out;
    std::string row;
  } cases[] = {{"unwritable folder", dir.path() / "missing" / "Plate7.xlsx", "18"},
               {"rows past the sheet", out, "1048500"},
               {"row 0", out, "0"}};
  // 1048500 + 95 passes the sheet's last row, row 0 is no row, and the first folder does not
  // exist. Each case asks once for a CSV path, shows one message and writes all 96 records there,
  // so asked ends at 3 and the xlsx never appears.
  for (const auto& c : cases) {
    fs::remove(answer);
    TakeShownMessages();
    const auto r = Fill(templ, "PloidyPortrait", c.row, "BA", c.out);
    EXPECT_FALSE(r.Workbook) << c.name;
    EXPECT_EQ(r.File, answer) << c.name;
    const auto shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_EQ(shown[0].rfind("Cannot create an Excel file: ", 0), 0u) << shown[0];
    EXPECT_EQ(Lines(test::ReadFile(answer)).size(), 96u) << c.name;
    EXPECT_EQ(Lines(test::ReadFile(answer))[0], "P9,A1,2,leaf sample") << c.name;
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(asked, 3);

  answer.clear();  // cancelled: nothing written
  // Row 0 fails again, but now the question is answered with an empty path, so nothing is written
  // anywhere.
  const auto r = Fill(templ, "PloidyPortrait", "0", "BA", out);
  EXPECT_TRUE(r.File.empty());
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(TFill, NothingHappensWithoutRecords) {
  TNWellPlate noTable;
  noTable.SetPlateType(pt96);
  // With no records the export stops before reading the template, asking the callback or showing
  // any message.
  const auto r = BrennExport(
      noTable, [] { return fs::path("x.csv"); }, templ, "PloidyPortrait", "1", "A", out);
  EXPECT_TRUE(r.File.empty());
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(TakeShownMessages().empty());
}

TEST(CustomerCsv, WorkbookBesideThePlateNeverReplacesTheTemplate) {
  test::TempDir dir;
  Tdata data("Plate7", 0, 1);
  data.fPath = dir.path();
  // The workbook goes beside the plate as Plate7.xlsx unless that is the template's own path. In
  // that case the name gets _filled, so the template is not overwritten.
  EXPECT_EQ(WorkbookFileFor(data, dir.path() / "template.xlsx"), dir.path() / "Plate7.xlsx");
  test::WriteFile(dir.path() / "Plate7.xlsx", "template");
  EXPECT_EQ(WorkbookFileFor(data, dir.path() / "Plate7.xlsx"), dir.path() / "Plate7_filled.xlsx");
}

}  // namespace
}  // namespace quorix
