/*
 * Checks TXlsxWorkbook, which reads an xlsx package into its parts, writes cells by sheet, row and
 * column counted from 1, and saves the package again. The helpers look up and replace named parts
 * in a TXlsxParts list. TemplateParts builds a package shaped like a program-made template, so the
 * tests can check that untouched parts return byte for byte, that new cells slot into existing
 * rows in order, and that formulas, the calculation chain and added sheets stay consistent. Other
 * cases cover reference conversion, limits and damaged input, which must raise EXlsxError with a
 * message naming the cause.
 */
#include "exports/xlsx_workbook.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/test_support.h"

namespace quorix {
namespace {

using Cells = std::map<std::pair<int32_t, int32_t>, std::string>;

// A missing part yields a placeholder text naming it, so EXPECT_EQ fails with a readable value
// instead of throwing.
std::string Part(const TXlsxParts& parts, const std::string& name) {
  for (const auto& [n, bytes] : parts)
    if (n == name) return bytes;
  return "<missing " + name + ">";
}

bool HasPart(const TXlsxParts& parts, const std::string& name) {
  for (const auto& p : parts)
    if (p.first == name) return true;
  return false;
}

// The list is taken by value and every part of that name is replaced; a name that is not present
// leaves the list unchanged.
TXlsxParts Replace(TXlsxParts parts, const std::string& name, const std::string& bytes) {
  for (auto& p : parts)
    if (p.first == name) p.second = bytes;
  return parts;
}

// A template as a spreadsheet program leaves it: two sheets, shared strings (one of them rich
// text), a styled empty cell, a formula cell with its calculation chain, a row below the fill
// area, merged cells after the sheet data.
TXlsxParts TemplateParts() {
  // Row 18 spans BA..BC, where BA18 carries only a style and BC18 a formula with cached value 3.
  // Row 20 has A20 left of the fill area and BE20 right of it, so new cells must go between them.
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // Sheet1 is targeted by a relative path and sheet2 by an absolute one. Sheet ids are 1 and 4 and
  // relationship ids run rId1..rId4, so added entries must avoid all of them. Sheet1's A1 uses
  // shared string 1, the rich one, and sheet2's A1 uses string 0.
  return {
      {"[Content_Types].xml",
       decl +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
           "<Override PartName=\"/xl/worksheets/sheet2.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
           "<Override PartName=\"/xl/sharedStrings.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
           "<Override PartName=\"/xl/calcChain.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
           "</Types>"},
      {"_rels/.rels",
       decl +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           rel +
           "/officeDocument\" Target=\"xl/workbook.xml\"/>"
           "</Relationships>"},
      {"xl/workbook.xml",
       decl + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
           rel +
           "\">"
           "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>"
           "<sheet name=\"Summary\" sheetId=\"1\" r:id=\"rId1\"/>"
           "<sheet name=\"PloidyPortrait\" sheetId=\"4\" r:id=\"rId2\"/></sheets>"
           "<definedNames><definedName "
           "name=\"Area\">PloidyPortrait!$BA$18:$BD$30</definedName></definedNames>"
           "</workbook>"},
      {"xl/_rels/workbook.xml.rels",
       decl +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           rel +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"" +
           rel +
           "/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
           "<Relationship Id=\"rId3\" Type=\"" +
           rel +
           "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
           "<Relationship Id=\"rId4\" Type=\"" +
           rel +
           "/calcChain\" Target=\"calcChain.xml\"/>"
           "</Relationships>"},
      {"xl/worksheets/sheet1.xml",
       decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
              "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row></sheetData></worksheet>"},
      {"xl/worksheets/sheet2.xml",
       decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              "<dimension ref=\"A1:BD20\"/><sheetData>"
              "<row r=\"1\" spans=\"1:1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
              "<row r=\"18\" spans=\"53:55\"><c r=\"BA18\" s=\"3\"/><c r=\"BC18\" "
              "s=\"2\"><f>SUM(1,2)</f><v>3</v></c></row>"
              "<row r=\"20\"><c r=\"A20\"><v>7</v></c><c r=\"BE20\" t=\"b\"><v>1</v></c></row>"
              "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A1:C1\"/></mergeCells></worksheet>"},
      {"xl/sharedStrings.xml", decl +
                                   "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                   "count=\"2\" uniqueCount=\"2\">"
                                   "<si><t>Ploidy report</t></si><si><r><t>Rich</t></r><r><t "
                                   "xml:space=\"preserve\"> text</t></r></si></sst>"},
      {"xl/calcChain.xml",
       decl + "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c r=\"BC18\" "
              "i=\"4\"/></calcChain>"},
  };
}

TEST(XlsxWorkbook, ColumnLettersAndCellReferencesConvertBothWays) {
  const struct {
    std::string letters;
    int32_t number;
  } columns[] = {{"A", 1},
                 {"Z", 26},
                 {"AA", 27},
                 {"BA", 53},
                 {"a", 1},
                 {"bA", 53},
                 {"XFD", kXlsxMaxCol},
                 {"XFE", kXlsxMaxCol + 1},
                 {"ZZZZZZZZZZZZZZ", kXlsxMaxCol + 1},
                 {"", 0},
                 {"B1", 0},
                 {"-", 0}};
  // Letters are read case-insensitively in base 26 with A = 1, so BA = 2 * 26 + 1 = 53. Anything
  // past XFD, however long, gives kXlsxMaxCol + 1 without overflowing, and empty text or a
  // non-letter gives 0.
  for (const auto& c : columns) EXPECT_EQ(ColumnNumber(c.letters), c.number) << c.letters;
  // ColumnLetters must invert ColumnNumber at the edges of one, two and three letters.
  for (int32_t col : {1, 26, 27, 52, 53, 702, 703, kXlsxMaxCol})
    EXPECT_EQ(ColumnNumber(ColumnLetters(col)), col);

  const struct {
    std::string ref;
    bool ok;
    int32_t row, col;
  } refs[] = {{"A1", true, 1, 1},           {"BA18", true, 18, 53},
              {"$B$2", true, 2, 2},         {"XFD1048576", true, kXlsxMaxRow, kXlsxMaxCol},
              {"A0", false, 0, 0},          {"A1048577", false, 0, 0},
              {"XFE1", false, 0, 0},        {"1A", false, 0, 0},
              {"A", false, 0, 0},           {"", false, 0, 0},
              {"A1x", false, 0, 0},         {"A-1", false, 0, 0},
              {"A99999999999", false, 0, 0}};
  for (const auto& r : refs) {
    int32_t row = 0, col = 0;
    // A $ before the column or the row is accepted. Row 0, rows past 1048576, columns past XFD,
    // trailing text and numbers too large to hold are refused.
    ASSERT_EQ(ParseCellReference(r.ref, row, col), r.ok) << r.ref;
    if (r.ok) {
      EXPECT_EQ(row, r.row) << r.ref;
      EXPECT_EQ(col, r.col) << r.ref;
      // Rebuilt references carry no $ signs, so $B$2 comes back as B2.
      EXPECT_EQ(CellReference(row, col), r.ref[0] == '$' ? "B2" : r.ref);
    }
  }
}

TEST(XlsxWorkbook, NewWorkbookReadsBackWhatWasWritten) {
  TXlsxWorkbook wb = TXlsxWorkbook::New();
  ASSERT_EQ(wb.SheetCount(), 1);
  EXPECT_EQ(wb.SheetName(0), "Sheet1");
  // Outer blanks, XML special characters, control characters, CRLF and text shaped like an _x0041_
  // escape must all survive as written.
  wb.SetCellText(0, 3, 2, "  leading and trailing blanks  ");
  wb.SetCellText(0, 1, 1, "first");
  wb.SetCellNumber(0, 3, 1, 4);
  wb.SetCellText(0, 2, 30,
                 "Gr\xC3\xBC\xC3\x9F"
                 "e & <tags> \"quoted\"");
  // Writing a cell again replaces its text.
  wb.SetCellText(0, 1, 1, "replaced");
  wb.SetCellText(0, 5, 5, "bell\x07 tab\t _x0041_ crlf\r\n");
  wb.SetCellText(0, 6, 1, "caf\xE9");  // Windows-1252, no UTF-8

  // Reading back goes through the saved bytes, not the object in memory; the number 4 reads back
  // as the text 4.
  const TXlsxWorkbook back = TXlsxWorkbook::FromBytes(wb.SaveToBytes());
  const Cells expected = {{{1, 1}, "replaced"},
                          {{2, 30},
                           "Gr\xC3\xBC\xC3\x9F"
                           "e & <tags> \"quoted\""},
                          {{3, 1}, "4"},
                          {{3, 2}, "  leading and trailing blanks  "},
                          {{5, 5}, "bell\x07 tab\t _x0041_ crlf\r\n"},
                          {{6, 1}, "caf\xC3\xA9"}};
  EXPECT_EQ(back.ReadCells(0), expected);
}

TEST(XlsxWorkbook, TemplateKeepsItsPartsStylesAndRowsInOrder) {
  TXlsxWorkbook wb = TXlsxWorkbook::FromBytes(PackParts(TemplateParts()));
  ASSERT_EQ(wb.SheetCount(), 2);
  // Sheet names match case-insensitively, and a missing one gives -1.
  const int32_t sheet = wb.FindSheet("ploidyportrait");
  ASSERT_EQ(sheet, 1);
  EXPECT_EQ(wb.FindSheet("Missing"), -1);
  // The runs of a rich shared string read back as one joined text.
  EXPECT_EQ(wb.ReadCells(0), (Cells{{{1, 1}, "Rich text"}}));

  for (int32_t p = 0; p < 4; ++p) {  // rows 18 .. 21 from column BA: 18 and 20 exist, 19 and 21 do not
    wb.SetCellText(sheet, 18 + p, 53, "P1");
    wb.SetCellText(sheet, 18 + p, 54, "A" + std::to_string(p + 1));
    wb.SetCellNumber(sheet, 18 + p, 55, 2 * (p + 1));
    wb.SetCellText(sheet, 18 + p, 56, "leaf " + std::to_string(p));
  }
  // Row 2 does not exist, so it must be inserted between rows 1 and 18.
  wb.SetCellText(sheet, 2, 1, "before");
  const std::string bytes = wb.SaveToBytes();

  const TXlsxWorkbook back = TXlsxWorkbook::FromBytes(bytes);
  // The formula cell BC18 now holds the number 2 from p = 0. A20 and the boolean BE20 keep their
  // values, the latter reading as TRUE.
  Cells expected = {{{1, 1}, "Ploidy report"}, {{2, 1}, "before"}, {{20, 1}, "7"}, {{20, 57}, "TRUE"}};
  for (int32_t p = 0; p < 4; ++p) {
    expected[{18 + p, 53}] = "P1";
    expected[{18 + p, 54}] = "A" + std::to_string(p + 1);
    expected[{18 + p, 55}] = std::to_string(2 * (p + 1));
    expected[{18 + p, 56}] = "leaf " + std::to_string(p);
  }
  EXPECT_EQ(back.ReadCells(sheet), expected);

  // Unpacking the saved bytes lets single parts be compared with the template's.
  const TXlsxParts parts = UnpackParts(bytes);
  const TXlsxParts original = TemplateParts();
  // Untouched parts are written back byte for byte.
  EXPECT_EQ(Part(parts, "xl/worksheets/sheet1.xml"), Part(original, "xl/worksheets/sheet1.xml"));
  EXPECT_EQ(Part(parts, "xl/sharedStrings.xml"), Part(original, "xl/sharedStrings.xml"));
  // The formula cell became a value, so the calculation chain is gone with its entries;
  // formulas recompute on opening.
  EXPECT_FALSE(HasPart(parts, "xl/calcChain.xml"));
  // The content-type override and the workbook relationship for the chain are dropped together
  // with the part.
  EXPECT_EQ(Part(parts, "[Content_Types].xml").find("calcChain"), std::string::npos);
  EXPECT_EQ(Part(parts, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
  EXPECT_NE(Part(parts, "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
  EXPECT_NE(Part(parts, "xl/workbook.xml").find("<definedNames>"), std::string::npos);

  const std::string sheetXml = Part(parts, "xl/worksheets/sheet2.xml");
  // BA18 keeps style 3 and takes its text inline, which is why the shared strings part stays
  // unchanged. BC18 keeps style 2 and loses its formula.
  EXPECT_NE(sheetXml.find("<c r=\"BA18\" s=\"3\" t=\"inlineStr\">"), std::string::npos) << sheetXml;
  EXPECT_NE(sheetXml.find("<c r=\"BC18\" s=\"2\"><v>2</v></c>"), std::string::npos) << sheetXml;
  EXPECT_EQ(sheetXml.find("SUM("), std::string::npos);
  // The dimension's last row grows from 20 to 21, the last row written.
  EXPECT_NE(sheetXml.find("<dimension ref=\"A1:BD21\"/>"), std::string::npos) << sheetXml;
  size_t last = 0;
  // Each marker must come after the previous one: rows ascend, and mergeCells still follows
  // sheetData.
  for (const char* row : {"<row r=\"1\"", "<row r=\"2\"", "<row r=\"18\"", "<row r=\"19\"", "<row r=\"20\"",
                          "<row r=\"21\"", "</sheetData><mergeCells"}) {
    const size_t at = sheetXml.find(row);
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_GT(at, last) << row;
    last = at;
  }
  // Within row 20 the new cells follow A20 and precede BE20.
  const size_t a20 = sheetXml.find("r=\"A20\""), ba20 = sheetXml.find("r=\"BA20\""),
               be20 = sheetXml.find("r=\"BE20\"");
  EXPECT_LT(a20, ba20);
  EXPECT_LT(ba20, be20);
}

TEST(XlsxWorkbook, AddedSheetIsRegisteredWithItsNameOrAFreeOne) {
  TXlsxWorkbook wb = TXlsxWorkbook::FromBytes(PackParts(TemplateParts()));
  // The template has two sheets, so the first added sheet is index 2.
  const int32_t added = wb.AddSheet("Results");
  EXPECT_EQ(added, 2);
  wb.SetCellText(added, 18, 53, "x");
  const struct {
    std::string asked, got;
  } names[] = {{"", "Sheet1"},
               {"summary", "Sheet2"},
               {"a/b", "Sheet3"},
               {"History", "Sheet4"},
               {std::string(32, 'n'), "Sheet5"},
               {std::string(31, 'n'), std::string(31, 'n')}};
  // An empty name, one matching an existing sheet regardless of case (summary), one with a slash,
  // History, or one longer than 31 characters is replaced by the first free SheetN. A name of
  // exactly 31 characters is kept.
  for (const auto& n : names) EXPECT_EQ(wb.SheetName(wb.AddSheet(n.asked)), n.got) << n.asked;

  const std::string bytes = wb.SaveToBytes();
  const TXlsxWorkbook back = TXlsxWorkbook::FromBytes(bytes);
  // The 2 template sheets, Results and the six from the loop make 9.
  ASSERT_EQ(back.SheetCount(), 9);
  EXPECT_EQ(back.SheetName(2), "Results");
  EXPECT_EQ(back.ReadCells(back.FindSheet("Results")), (Cells{{{18, 53}, "x"}}));
  const TXlsxParts parts = UnpackParts(bytes);
  // New part names, relationship ids and sheet ids do not collide with the template's.
  EXPECT_NE(Part(parts, "xl/workbook.xml").find("<sheet name=\"Results\" sheetId=\"5\" r:id=\"rId5\"/>"),
            std::string::npos)
      << Part(parts, "xl/workbook.xml");
  // Results takes sheetId 5 after the template's 4, rId5 after rId4, and the part name sheet3.xml,
  // which is also registered in the content types.
  EXPECT_TRUE(HasPart(parts, "xl/worksheets/sheet3.xml"));
  EXPECT_NE(Part(parts, "[Content_Types].xml").find("/xl/worksheets/sheet3.xml"), std::string::npos);
}

TEST(XlsxWorkbook, PrefixedElementsAndMissingSheetDataAreHandled) {
  TXlsxParts parts = TemplateParts();
  parts = Replace(parts, "xl/worksheets/sheet2.xml",
                  "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<x:sheetViews/><x:pageMargins left=\"1\"/></x:worksheet>");
  TXlsxWorkbook wb = TXlsxWorkbook::FromBytes(PackParts(parts));
  wb.SetCellText(1, 3, 2, "in");
  const std::string xml = Part(UnpackParts(wb.SaveToBytes()), "xl/worksheets/sheet2.xml");
  // The inserted sheetData takes the same x prefix and goes after sheetViews and before
  // pageMargins, matching the SpreadsheetML element order.
  EXPECT_NE(xml.find("<x:sheetViews/><x:sheetData><x:row r=\"3\"><x:c r=\"B3\" t=\"inlineStr\"><x:is>"),
            std::string::npos)
      << xml;
  EXPECT_LT(xml.find("<x:sheetData>"), xml.find("<x:pageMargins"));
}

TEST(XlsxWorkbook, WritesOutsideTheSheetAreRefused) {
  TXlsxWorkbook wb = TXlsxWorkbook::New();
  const struct { int32_t row, col; } bad[] = {{0, 1}, {1, 0}, {kXlsxMaxRow + 1, 1}, {1, kXlsxMaxCol + 1}};
  // Row or column 0, one past either maximum, sheet index 3 and NaN are all refused, and the
  // refused writes leave the sheet empty.
  for (const auto& b : bad) EXPECT_THROW(wb.SetCellText(0, b.row, b.col, "x"), EXlsxError);
  EXPECT_THROW(wb.SetCellText(3, 1, 1, "x"), EXlsxError);
  EXPECT_THROW(wb.SetCellNumber(0, 1, 1, std::numeric_limits<double>::quiet_NaN()), EXlsxError);
  EXPECT_TRUE(TXlsxWorkbook::FromBytes(wb.SaveToBytes()).ReadCells(0).empty());
}

TEST(XlsxWorkbook, LongTextIsCutAtTheCellLimit) {
  TXlsxWorkbook wb = TXlsxWorkbook::New();
  // The ten characters over the limit are dropped when the text is written.
  wb.SetCellText(0, 1, 1, std::string(kMaxCellChars + 10, 'x'));
  EXPECT_EQ(TXlsxWorkbook::FromBytes(wb.SaveToBytes()).ReadCells(0).at({1, 1}).size(), kMaxCellChars);
}

TEST(XlsxWorkbook, DamagedPackagesGiveAClearError) {
  const TXlsxParts good = TemplateParts();
  // Dropping the first part removes [Content_Types].xml.
  TXlsxParts noTypes(good.begin() + 1, good.end());
  // The archive refuses two entries of one name, so the second name is changed in the bytes.
  TXlsxParts twice = good;
  // The copy of calcChain's bytes differs only in the last letter of its name, so PackParts
  // accepts it.
  twice.emplace_back("xl/calcChain.xmX", good.back().second);
  std::string twiceBytes = PackParts(twice);
  // Index 15 is the trailing X of the 16-character name. Patching every occurrence, both local
  // header and central directory, makes the two entries share the name xl/calcChain.xml.
  for (size_t at; (at = twiceBytes.find("xl/calcChain.xmX")) != std::string::npos;) twiceBytes[at + 15] = 'l';
  const struct {
    std::string name, bytes, message;
  } cases[] = {
      {"empty", "", "no spreadsheet package"},
      {"text", "Plate ID,Well\r\n", "no zip archive"},
      {"truncated zip", PackParts(good).substr(0, 300), "no zip archive"},
      {"no content types", PackParts(noTypes), "no spreadsheet package"},
      {"a part twice", twiceBytes, "appears twice"},
      {"workbook not XML", PackParts(Replace(good, "xl/workbook.xml", "<workbook><sheets>")), "is no XML"},
      {"workbook part missing",
       PackParts(Replace(good, "_rels/.rels",
                         "<Relationships><Relationship Id=\"a\" Type=\"x/officeDocument\" "
                         "Target=\"nothing.xml\"/></Relationships>")),
       "no workbook part"},
  };
  // Empty bytes count as no package rather than a broken zip, and an archive cut at 300 bytes
  // counts as no zip.
  for (const auto& c : cases) {
    try {
      TXlsxWorkbook::FromBytes(c.bytes);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EXlsxError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(XlsxWorkbook, DamagedSheetsGiveAClearErrorWhenRead) {
  const struct {
    std::string name, sheetData;
  } cases[] = {
      {"row beyond the sheet", "<row r=\"1048577\"><c r=\"A1\"><v>1</v></c></row>"},
      {"absurd row number", "<row r=\"99999999999999999999\"/>"},
      {"negative row", "<row r=\"-3\"/>"},
      {"cell reference garbled", "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"},
      {"column beyond the sheet", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"},
      {"shared string that does not exist", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>"},
      {"shared string index no number", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>x</v></c></row>"},
      {"rows out of order", "<row r=\"5\"/><row r=\"3\"/>"},
      {"a row twice", "<row r=\"5\"/><row/><row r=\"6\"/>"},
      {"cells out of order", "<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>1</v></c></row>"},
  };
  // A row without r takes the number after its predecessor, so the bare row after 5 is 6 and the
  // following r="6" repeats it.
  for (const auto& c : cases) {
    // Only the sheet's rows are broken, so loading succeeds and the error comes when the cells are
    // read.
    const TXlsxParts parts =
        Replace(TemplateParts(), "xl/worksheets/sheet2.xml",
                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                    c.sheetData + "</sheetData></worksheet>");
    TXlsxWorkbook wb = TXlsxWorkbook::FromBytes(PackParts(parts));
    EXPECT_THROW(wb.ReadCells(1), EXlsxError) << c.name;
  }
  // Writing into a sheet whose rows cannot be placed is refused the same way.
  TXlsxWorkbook wb = TXlsxWorkbook::FromBytes(PackParts(
      Replace(TemplateParts(), "xl/worksheets/sheet2.xml",
              "<worksheet "
              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"x\"/>"
              "</sheetData></worksheet>")));
  // A row number that is no number stops a write as well as a read.
  EXPECT_THROW(wb.SetCellText(1, 2, 2, "y"), EXlsxError);
  EXPECT_THROW(wb.ReadCells(1), EXlsxError);
}

TEST(XlsxWorkbook, OversizedPartIsRefusedBeforeItIsUnpacked) {
  TXlsxParts parts = TemplateParts();
  // kMaxPartBytes + 1 zeros compress to far less than a megabyte, so the limit has to be checked
  // from the size the archive records, before inflating.
  parts.emplace_back("xl/media/huge.bin", std::string(kMaxPartBytes + 1, '0'));
  const std::string bytes = PackParts(parts);
  EXPECT_LT(bytes.size(), size_t{1} << 20);  // a small file that would unpack to more than the limit
  try {
    UnpackParts(bytes);
    ADD_FAILURE() << "no error";
  } catch (const EXlsxError& e) {
    EXPECT_NE(std::string(e.what()).find("huge.bin is too large"), std::string::npos) << e.what();
  }
}

TEST(XlsxWorkbook, OpenAndSaveGoThroughFiles) {
  test::TempDir dir;
  // A missing file gives EXlsxError, and a save into a missing folder throws without creating the
  // folder.
  EXPECT_THROW(TXlsxWorkbook::Open(dir.path() / "missing.xlsx"), EXlsxError);
  TXlsxWorkbook wb = TXlsxWorkbook::New();
  wb.SetCellText(0, 1, 1, "saved");
  wb.Save(dir.path() / "book.xlsx");
  EXPECT_EQ(TXlsxWorkbook::Open(dir.path() / "book.xlsx").ReadCells(0), (Cells{{{1, 1}, "saved"}}));
  EXPECT_THROW(wb.Save(dir.path() / "no" / "book.xlsx"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
}

}  // namespace
}  // namespace quorix
