// The workbook reader on arbitrary bytes: open the package, read every sheet, then write a cell
// into the first worksheet that reads, save and read it back. Nothing may crash or allocate without
// bound; damage shows as EXlsxError, and a saved workbook reads back with the cell written.
//
// A zip archive is the input as it is. Since almost every change to an archive breaks a checksum,
// an input starting with 'S', 'W', 'R' or 'T' instead replaces the sheet, the workbook, the
// workbook's relationships or the shared strings of a small fixed package with the rest of the
// bytes, so the XML readers see the changes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exports/xlsx_workbook.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

quorix::TXlsxParts Package(char which, std::string_view xml) {
  quorix::TXlsxParts parts = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + kRel +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
           "\"><sheets><sheet name=\"PloidyPortrait\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
           "<calcPr calcId=\"1\"/></workbook>"},
      {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + kRel +
                                         "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                         "<Relationship Id=\"rId2\" Type=\"" +
                                         kRel +
                                         "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"" + kMain +
           "\"><dimension ref=\"A1:BD20\"/><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\">"
           "<v>0</v></c></row><row r=\"18\"><c r=\"BA18\" "
           "s=\"1\"/></row><row><c><v>7</v></c></row></sheetData></worksheet>"},
      {"xl/sharedStrings.xml", "<sst xmlns=\"" + kMain + "\"><si><t>Ploidy</t></si></sst>"},
  };
  const char* target = which == 'S'   ? "xl/worksheets/sheet1.xml"
                       : which == 'W' ? "xl/workbook.xml"
                       : which == 'R' ? "xl/_rels/workbook.xml.rels"
                                      : "xl/sharedStrings.xml";
  for (auto& p : parts)
    if (p.first == target) p.second = std::string(xml);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    std::string package;
    if (!bytes.empty() && std::string_view("SWRT").find(bytes[0]) != std::string_view::npos) {
      package = quorix::PackParts(Package(bytes[0], bytes.substr(1)));
      bytes = package;
    }
    quorix::TXlsxWorkbook wb = quorix::TXlsxWorkbook::FromBytes(bytes);
    int32_t worksheet = -1;
    for (int32_t s = 0; s < wb.SheetCount(); ++s) {
      try {
        for (const auto& [at, text] : wb.ReadCells(s))
          Check(at.first >= 1 && at.first <= quorix::kXlsxMaxRow && at.second >= 1 &&
                at.second <= quorix::kXlsxMaxCol);
        if (worksheet < 0) worksheet = s;
      } catch (const quorix::EXlsxError&) {
      }
    }
    if (worksheet < 0) worksheet = wb.AddSheet("Fuzz");
    wb.SetCellText(worksheet, 18, 53, "P1");
    const quorix::TXlsxWorkbook back = quorix::TXlsxWorkbook::FromBytes(wb.SaveToBytes());
    Check(back.SheetCount() == wb.SheetCount());
    Check(back.ReadCells(worksheet).at({18, 53}) == "P1");
  } catch (const quorix::EXlsxError&) {
  }
  return 0;
}
