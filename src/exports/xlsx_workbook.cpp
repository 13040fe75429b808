/*
 * Loads an XLSX spreadsheet package as a list of named zip parts, parses the XML parts it needs
 * with pugixml on first use, and lets callers list sheets, add worksheets, write text or number
 * cells and read cell values back. UnpackParts turns archive bytes into parts within size limits,
 * and TImpl::Load follows the relationship parts to find the workbook, the shared strings and each
 * sheet. Edits change cached documents and record their part names as dirty. SaveToBytes then
 * forces recalculation and drops the calculation chain (PrepareSave), writes the dirty documents
 * back into the parts (Serialize), and zips them in their kept order (PackParts). Elements are
 * matched by local name, so prefixed namespaces work, and cell text uses the "_xHHHH_" escape on
 * write and is unescaped on read.
 */
#include "exports/xlsx_workbook.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "infra/atomic_file.h"
#include "infra/text_utils.h"

namespace quorix {

namespace {

// Bounds both the file size that Open accepts and the running total of unpacked bytes in
// UnpackParts.
constexpr size_t kMaxPackageBytes = 4 * kMaxPartBytes;  // every part together, unpacked

constexpr const char* kContentTypesPart = "[Content_Types].xml";
constexpr const char* kRootRelsPart = "_rels/.rels";
constexpr const char* kWorksheetContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kStrictRelNs = "http://purl.oclc.org/ooxml/officeDocument/relationships";
constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Every structural problem ends in an EXlsxError with this prefix. Because it is [[noreturn]],
// callers can use it as the last step of a failed check without a return path.
[[noreturn]] void Fail(const std::string& what) { throw EXlsxError("The workbook cannot be used: " + what); }

// Element names without their namespace prefix ("x:row" -> "row").
std::string_view LocalName(std::string_view name) {
  // Only the first colon splits, so a name with no colon comes back whole.
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}
std::string_view LocalName(const pugi::xml_node& n) { return LocalName(n.name()); }
// Returns the prefix with its colon ("x:row" -> "x:") or an empty string, so new elements can be
// named prefix + local and land in the same namespace as their siblings.
std::string Prefix(const pugi::xml_node& n) {
  const std::string_view name = n.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

// Returns the first element child with this local name, or a null node. pugixml null nodes are
// falsy and yield empty text and attributes, so callers can chain calls on a missing element.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view local) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == local) return c;
  return {};
}

// Calls f for each matching element in document order; text, comment and other non-element nodes
// are skipped.
template <class F>
void ForChildren(const pugi::xml_node& parent, std::string_view local, F&& f) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == local) f(c);
}

// The attribute whose local name is `local` (any prefix), e.g. "r:id".
pugi::xml_attribute PrefixedAttribute(const pugi::xml_node& n, std::string_view local) {
  // Unprefixed attributes never match, and "xmlns:" declarations are excluded so that a namespace
  // declaration named like the wanted attribute is not returned.
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view name = a.name();
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos && name.substr(colon + 1) == local &&
        name.substr(0, colon) != "xmlns")
      return a;
  }
  return {};
}

// Inserts a new element named prefix + local into parent after the last child named one of
// `after` (first when there is none), keeping the order that the schema requires.
pugi::xml_node InsertOrdered(pugi::xml_node parent, const std::string& name,
                             std::initializer_list<std::string_view> after) {
  // The new element goes after the last child named in `after`; with no such child it goes before
  // the first element child, and into an empty parent it is appended. Example: adding sheetData to
  // a worksheet holding sheetViews and cols places it right after cols.
  pugi::xml_node last;
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::find(after.begin(), after.end(), LocalName(c)) != after.end())
      last = c;
  if (last) return parent.insert_child_after(name.c_str(), last);
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return parent.insert_child_before(name.c_str(), c);
  return parent.append_child(name.c_str());
}

// Folder of a part name ("xl/workbook.xml" -> "xl/").
std::string PartFolder(std::string_view part) {
  // Keeps the trailing slash so results can be prefixed directly; a name without a slash has the
  // empty folder.
  const size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels". The empty name gives "_rels/.rels", which is
// how Load reads the package's root relationships.
std::string RelsPartOf(std::string_view part) {
  const size_t slash = part.rfind('/');
  const std::string folder = PartFolder(part);
  const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + std::string(file) + ".rels";
}

// A relationship target resolved against the folder of its source part; "/x" is absolute.
std::string ResolveTarget(std::string_view sourceFolder, std::string_view target) {
  // A leading slash makes the target absolute and drops the source folder. Empty and "." segments
  // are removed, so doubled slashes collapse, and ".." pops one segment or is ignored at the top.
  // Example: "xl/" + "../customXml/item1.xml" -> "customXml/item1.xml".
  std::string path = !target.empty() && target[0] == '/' ? std::string(target.substr(1))
                                                         : std::string(sourceFolder) + std::string(target);
  std::vector<std::string> parts;
  for (const auto& seg : Split(path, '/')) {
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// A target for `part` relative to `folder` ("xl/" + "xl/worksheets/sheet2.xml" -> "worksheets/...").
std::string RelativeTarget(std::string_view folder, std::string_view part) {
  // A part outside `folder` gets an absolute "/"-rooted target, which ResolveTarget reads back to
  // the same part name.
  if (part.substr(0, folder.size()) == folder) return std::string(part.substr(folder.size()));
  return "/" + std::string(part);
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Reads one UTF-8 code point; false at an invalid sequence.
bool NextCodePoint(std::string_view s, size_t& i, uint32_t& cp) {
  // The lead byte sets the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4, and
  // anything else (a continuation byte, for one) gives 0. Each following byte adds its low six
  // bits. On false, i is not advanced, so the caller must step past the byte itself.
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + static_cast<size_t>(len) > s.size()) return false;
  cp = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  i += static_cast<size_t>(len);
  return true;
}

// True only when all four bytes starting at `at` exist and are hex digits.
bool IsHex4(std::string_view s, size_t at) {
  if (at + 4 > s.size()) return false;
  for (size_t k = at; k < at + 4; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(s[k]))) return false;
  return true;
}

// Cell text as the XML may hold it: characters XML cannot carry (and CR, which XML readers turn
// into LF) become the "_xHHHH_" escape, a literal "_xHHHH_" keeps its underscore as "_x005F_";
// cut at kMaxCellChars UTF-16 units. Bytes that are no UTF-8 are read as Windows-1252.
std::string EncodeCellText(std::string_view raw) {
  const std::string decoded = IsValidUtf8(raw) ? std::string(raw) : DecodeAnsi(raw);
  std::string_view s = decoded;
  std::string out;
  out.reserve(s.size());
  size_t units = 0;
  char esc[16];
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    uint32_t cp = 0;
    // A byte that starts no sequence is dropped, and reading resumes at the next byte.
    if (!NextCodePoint(s, i, cp)) {
      ++i;
      continue;
    }
    // Counts UTF-16 code units: code points above U+FFFF take a surrogate pair and count 2. The
    // text stops before the code point that would pass kMaxCellChars, so a pair is never split.
    units += cp >= 0x10000 ? 2 : 1;
    if (units > kMaxCellChars) break;
    // Escaped are the control characters other than tab and LF (so CR becomes "_x000D_"), U+FFFE,
    // U+FFFF and surrogate code points. Example: U+0007 -> "_x0007_".
    const bool forbidden = (cp < 0x20 && cp != 0x09 && cp != 0x0A) || cp == 0xFFFE || cp == 0xFFFF ||
                           (cp >= 0xD800 && cp <= 0xDFFF);
    if (forbidden) {
      std::snprintf(esc, sizeof esc, "_x%04X_", static_cast<unsigned>(cp));
      out += esc;
    } else if (cp == '_' && i < s.size() && s[i] == 'x' && IsHex4(s, i + 1) && i + 5 < s.size() &&
               s[i + 5] == '_') {
      out += "_x005F_";
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

// The reverse of the escape above.
std::string DecodeCellText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && IsHex4(s, i + 2) && s[i + 6] == '_') {
      uint32_t cp = 0;
      std::from_chars(s.data() + i + 2, s.data() + i + 6, cp, 16);
      AppendUtf8(out, cp);
      i += 6;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The text of a string item (<si> or <is>): its <t> and the <t> of its runs, not the phonetic runs.
std::string StringItemText(const pugi::xml_node& item) {
  std::string text;
  for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (LocalName(c) == "t") text += c.text().get();
    if (LocalName(c) == "r") text += Child(c, "t").text().get();
  }
  return DecodeCellText(text);
}

// Trims, parses and returns nullopt when the text is no number or lies outside [lo, hi].
std::optional<int32_t> ParseBoundedInt(std::string_view s, int32_t lo, int32_t hi) {
  const auto v = ParseInt32(Trim(s));
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return v;
}

// Part stays empty when the sheet's relationship id matches none. Worksheet is false for any other
// relationship type, such as a chart sheet, so WorksheetRoot refuses such sheets.
struct TSheetInfo {
  std::string Name;
  std::string Part;  // resolved part name
  std::string RelId;
  bool Worksheet = false;
};

}  // namespace

// Bijective base 26: "A"=1, "Z"=26, "AA"=27, "AB"=28. Lowercase is accepted, while an empty string
// or any non-letter gives 0. Once past kXlsxMaxCol the value is pinned at kXlsxMaxCol + 1, so a
// range check rejects it however long the input.
int32_t ColumnNumber(std::string_view letters) {
  if (letters.empty()) return 0;
  int64_t n = 0;
  for (char ch : letters) {
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (u < 'A' || u > 'Z') return 0;
    n = n * 26 + (u - 'A' + 1);
    if (n > kXlsxMaxCol) n = kXlsxMaxCol + 1;  // stays past the sheet, never overflows
  }
  return static_cast<int32_t>(n);
}

std::string ColumnLetters(int32_t col) {
  std::string s;
  // The inverse of ColumnNumber. For 28: (27 % 26) = 1 gives 'B', then n = 27 / 26 = 1 gives 'A',
  // so the result is "AB". Zero or a negative column gives the empty string.
  for (int32_t n = col; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

// Row 3, column 2 -> "B3".
std::string CellReference(int32_t row, int32_t col) { return ColumnLetters(col) + std::to_string(row); }

// Accepts an optional "$" before the letters and before the digits ("$B$3"), one to three letters,
// and a row made of digits up to the end. row and col are written only on success, although col
// may be changed on a failing call.
bool ParseCellReference(std::string_view ref, int32_t& row, int32_t& col) {
  size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  const size_t letters = i;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) ++i;
  if (i == letters || i - letters > 3) return false;
  col = ColumnNumber(ref.substr(letters, i - letters));
  if (i < ref.size() && ref[i] == '$') ++i;
  // Since ParseBoundedInt trims, the isdigit check is what rejects a leading space or sign before
  // the row, and i == ref.size() rejects a reference with no row, such as "AB".
  const auto r = ParseBoundedInt(ref.substr(i), 1, kXlsxMaxRow);
  if (!r || col < 1 || col > kXlsxMaxCol || i == ref.size() ||
      !std::isdigit(static_cast<unsigned char>(ref[i])))
    return false;
  row = *r;
  return true;
}

// parts holds the bytes that get packed, and docs caches parsed parts. A cached document that has
// changed reaches parts only through Serialize, and only if its name is in dirty.
struct TXlsxWorkbook::TImpl {
  // Saving keeps this order, so the repacked archive lists entries as the source did, and new
  // parts are appended at the end.
  std::vector<std::pair<std::string, std::string>> parts;           // name, bytes, in archive order
  std::map<std::string, std::unique_ptr<pugi::xml_document>> docs;  // parsed parts
  std::set<std::string> dirty;                                      // parsed parts changed
  std::string workbookPart;
  std::string sharedStringsPart;
  std::vector<TSheetInfo> sheets;
  bool cellsWritten = false;

  // Linear search; Load has already refused duplicate names, so the first match is the only one.
  std::string* FindPart(std::string_view name) {
    for (auto& [n, bytes] : parts)
      if (n == name) return &bytes;
    return nullptr;
  }

  // Each part is parsed once and cached, so later calls see earlier edits. parse_declaration keeps
  // the XML declaration as a node, so Serialize does not add a second one. parse_ws_pcdata_single
  // keeps whitespace-only text that is an element's only child, so <t xml:space="preserve"> </t>
  // keeps its space.
  pugi::xml_document& Doc(const std::string& name) {
    if (auto it = docs.find(name); it != docs.end()) return *it->second;
    const std::string* bytes = FindPart(name);
    if (!bytes) Fail("the part " + name + " is missing");
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result res =
        doc->load_buffer(bytes->data(), bytes->size(),
                         pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single);
    if (!res) Fail("the part " + name + " is no XML (" + res.description() + ")");
    if (!doc->document_element()) Fail("the part " + name + " is empty");
    return *docs.emplace(name, std::move(doc)).first->second;
  }

  // Does not check for duplicates; callers choose unused names first.
  void AddPart(const std::string& name, std::string bytes) { parts.emplace_back(name, std::move(bytes)); }

  // Also drops the cached document and the dirty mark, so Serialize cannot bring the part back.
  void RemovePart(const std::string& name) {
    parts.erase(std::remove_if(parts.begin(), parts.end(), [&](const auto& p) { return p.first == name; }),
                parts.end());
    docs.erase(name);
    dirty.erase(name);
  }

  // The relationships of `part` (target resolved) with their ids and types.
  struct TRel {
    std::string Id, Type, Target;
  };
  // A missing relationships part means no relationships, not an error. External targets such as
  // web links are skipped because they name no part.
  std::vector<TRel> Rels(const std::string& part) {
    std::vector<TRel> out;
    const std::string relsPart = RelsPartOf(part);
    if (!FindPart(relsPart)) return out;
    const pugi::xml_node root = Doc(relsPart).document_element();
    ForChildren(root, "Relationship", [&](const pugi::xml_node& r) {
      if (SameText(r.attribute("TargetMode").value(), "External")) return;
      out.push_back({r.attribute("Id").value(), r.attribute("Type").value(),
                     ResolveTarget(PartFolder(part), r.attribute("Target").value())});
    });
    return out;
  }

  // Duplicates are checked first because FindPart and Doc return the first match. Then the content
  // types part is checked, and the root relationships give the workbook part, whose relationships
  // give the shared strings and sheets.
  void Load() {
    std::set<std::string> names;
    for (const auto& p : parts)
      if (!names.insert(p.first).second) Fail("the part " + p.first + " appears twice");
    if (!FindPart(kContentTypesPart)) Fail("it is no spreadsheet package (no [Content_Types].xml)");
    if (LocalName(Doc(kContentTypesPart).document_element()) != "Types")
      Fail("[Content_Types].xml is damaged");
    // If several officeDocument relationships exist, the last one wins. Without any, the
    // conventional name is tried.
    for (const auto& r : Rels(""))
      if (EndsWith(r.Type, "/officeDocument")) workbookPart = r.Target;
    if (workbookPart.empty() && FindPart("xl/workbook.xml")) workbookPart = "xl/workbook.xml";
    if (workbookPart.empty() || !FindPart(workbookPart)) Fail("it holds no workbook part");
    const pugi::xml_node wb = Doc(workbookPart).document_element();
    if (LocalName(wb) != "workbook") Fail("the workbook part is damaged");
    const auto rels = Rels(workbookPart);
    // As above, the last sharedStrings relationship wins.
    for (const auto& r : rels)
      if (EndsWith(r.Type, "/sharedStrings")) sharedStringsPart = r.Target;
    // The public sheet index is the position in <sheets>. A workbook without <sheets> gets a null
    // node here and so loads with zero sheets.
    ForChildren(Child(wb, "sheets"), "sheet", [&](const pugi::xml_node& s) {
      TSheetInfo info;
      info.Name = s.attribute("name").value();
      info.RelId = PrefixedAttribute(s, "id").value();
      // If no relationship has the sheet's id, Part stays empty and Worksheet false.
      for (const auto& r : rels)
        if (r.Id == info.RelId) {
          info.Part = r.Target;
          info.Worksheet = EndsWith(r.Type, "/worksheet");
        }
      sheets.push_back(std::move(info));
    });
  }

  // Throws for any index outside the list, negative ones included.
  const TSheetInfo& Sheet(int32_t sheet) const {
    if (sheet < 0 || sheet >= static_cast<int32_t>(sheets.size()))
      Fail("there is no sheet " + std::to_string(sheet));
    return sheets[static_cast<size_t>(sheet)];
  }

  // The worksheet part is parsed on first use, and the root must be <worksheet> in some namespace
  // prefix.
  pugi::xml_node WorksheetRoot(int32_t sheet) {
    const TSheetInfo& info = Sheet(sheet);
    if (!info.Worksheet || info.Part.empty()) Fail("the sheet \"" + info.Name + "\" is no worksheet");
    const pugi::xml_node root = Doc(info.Part).document_element();
    if (LocalName(root) != "worksheet") Fail("the sheet \"" + info.Name + "\" is damaged");
    return root;
  }

  // The <c> element of the cell, created in row and column order when missing; emptied of its
  // value but keeping its style.
  pugi::xml_node PrepareCell(int32_t sheet, int32_t row, int32_t col) {
    // Coordinates are checked before anything changes, so a bad cell leaves the sheet untouched.
    if (row < 1 || row > kXlsxMaxRow || col < 1 || col > kXlsxMaxCol)
      Fail("the cell (" + std::to_string(row) + ", " + std::to_string(col) + ") lies outside a sheet");
    pugi::xml_node root = WorksheetRoot(sheet);
    // New elements take the root's prefix, so a worksheet written as "x:worksheet" gets "x:row"
    // and "x:c".
    const std::string pre = Prefix(root);
    pugi::xml_node data = Child(root, "sheetData");
    if (!data)
      data = InsertOrdered(root, pre + "sheetData",
                           {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols"});
    // A row without an "r" attribute counts as the previous row + 1. The walk stops at the equal
    // row, which is reused, or at the first greater one, which the new row goes before. Example:
    // with rows 2 and 5, writing row 4 inserts before 5 and writing row 7 appends.
    pugi::xml_node rowNode, before;
    int32_t current = 0;
    for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
      if (r.type() != pugi::node_element || LocalName(r) != "row") continue;
      const pugi::xml_attribute ra = r.attribute("r");
      if (ra) {
        const auto n = ParseBoundedInt(ra.value(), 1, kXlsxMaxRow);
        if (!n) Fail("a row number of the sheet is damaged");
        current = *n;
      } else {
        ++current;
      }
      if (current == row) {
        rowNode = r;
        break;
      }
      if (current > row) {
        before = r;
        break;
      }
    }
    if (!rowNode) {
      rowNode = before ? data.insert_child_before((pre + "row").c_str(), before)
                       : data.append_child((pre + "row").c_str());
      // New rows always get an explicit number, so later implicit rows still count correctly.
      rowNode.append_attribute("r") = row;
    }
    rowNode.remove_attribute("spans");  // a hint only; the new cell may lie outside it
    pugi::xml_node cell, cellBefore;
    int32_t currentCol = 0;
    // Cells are found the same way, by the column of their reference or by counting on from the
    // previous cell. The row part of a reference is parsed but not compared.
    for (pugi::xml_node c = rowNode.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || LocalName(c) != "c") continue;
      const pugi::xml_attribute ca = c.attribute("r");
      if (ca) {
        int32_t rr = 0, cc = 0;
        if (!ParseCellReference(ca.value(), rr, cc)) Fail("a cell reference of the sheet is damaged");
        currentCol = cc;
      } else {
        ++currentCol;
      }
      if (currentCol == col) {
        cell = c;
        break;
      }
      if (currentCol > col) {
        cellBefore = c;
        break;
      }
    }
    if (!cell) {
      cell = cellBefore ? rowNode.insert_child_before((pre + "c").c_str(), cellBefore)
                        : rowNode.append_child((pre + "c").c_str());
    }
    // Keep the style; drop type, value, formula and metadata references.
    const std::string style = cell.attribute("s").value();
    while (cell.first_attribute()) cell.remove_attribute(cell.first_attribute());
    while (cell.first_child()) cell.remove_child(cell.first_child());
    // The reference is written anew in canonical form, so "$b$3" becomes "B3".
    cell.append_attribute("r") = CellReference(row, col).c_str();
    if (!style.empty()) cell.append_attribute("s") = style.c_str();
    // Any <dimension> range is widened to include the cell.
    ExtendDimension(root, row, col);
    // The sheet part must be serialized on save, and cellsWritten makes PrepareSave force
    // recalculation.
    dirty.insert(Sheet(sheet).Part);
    cellsWritten = true;
    return cell;
  }

  // Without a <dimension>, or with a range that does not parse, nothing changes. Example: ref
  // "B2:D5" and cell (7, 1) give r1=2, c1=1, r2=7, c2=4, so "A2:D7".
  static void ExtendDimension(pugi::xml_node root, int32_t row, int32_t col) {
    pugi::xml_node dim = Child(root, "dimension");
    if (!dim) return;
    const std::string ref = dim.attribute("ref").value();
    const size_t colon = ref.find(':');
    int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (!ParseCellReference(ref.substr(0, colon), r1, c1)) return;
    if (colon == std::string::npos) {
      r2 = r1;
      c2 = c1;
    } else if (!ParseCellReference(std::string_view(ref).substr(colon + 1), r2, c2)) {
      return;
    }
    r1 = std::min(r1, row), c1 = std::min(c1, col), r2 = std::max(r2, row), c2 = std::max(c2, col);
    // A range that is still one cell is written without a colon, such as "A1".
    const std::string out = CellReference(r1, c1) + (r1 == r2 && c1 == c2 ? "" : ":" + CellReference(r2, c2));
    if (!dim.attribute("ref")) dim.append_attribute("ref");
    dim.attribute("ref").set_value(out.c_str());
  }

  // Rebuilt on every call; index i is the i-th <si>. With no shared strings part the list is
  // empty, so any "s" cell then fails in ReadCells.
  std::vector<std::string> SharedStrings() {
    std::vector<std::string> out;
    if (sharedStringsPart.empty() || !FindPart(sharedStringsPart)) return out;
    ForChildren(Doc(sharedStringsPart).document_element(), "si",
                [&](const pugi::xml_node& si) { out.push_back(StringItemText(si)); });
    return out;
  }

  // Formulas recompute on opening; the calculation chain (a cache of formula cells) is dropped, as
  // cells that held formulas may hold values now.
  void PrepareSave() {
    // With no cell written, nothing here runs; Serialize then has no dirty parts, so the parts are
    // repacked unchanged.
    if (!cellsWritten) return;
    pugi::xml_node wb = Doc(workbookPart).document_element();
    pugi::xml_node calc = Child(wb, "calcPr");
    if (!calc)
      calc = InsertOrdered(wb, Prefix(wb) + "calcPr",
                           {"fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews",
                            "sheets", "functionGroups", "externalReferences", "definedNames"});
    // Set to "1" whether the attribute was missing or held another value.
    if (!calc.attribute("fullCalcOnLoad")) calc.append_attribute("fullCalcOnLoad");
    calc.attribute("fullCalcOnLoad").set_value("1");
    dirty.insert(workbookPart);
    // Rels returns a copy, so removing relationship elements inside the loop does not disturb the
    // iteration.
    for (const auto& r : Rels(workbookPart)) {
      if (!EndsWith(r.Type, "/calcChain")) continue;
      // The part, its relationship (matched by Id) and its content type override are all removed,
      // so no entry is left referring to a part that is gone.
      RemovePart(r.Target);
      const std::string relsPart = RelsPartOf(workbookPart);
      pugi::xml_node root = Doc(relsPart).document_element();
      for (pugi::xml_node n = root.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (std::string_view(n.attribute("Id").value()) == r.Id) root.remove_child(n);
        n = next;
      }
      dirty.insert(relsPart);
      // Override PartName values are absolute with a leading slash, while resolved targets have
      // none.
      RemoveOverride("/" + r.Target);
    }
  }

  void RemoveOverride(const std::string& partName) {
    pugi::xml_node types = Doc(kContentTypesPart).document_element();
    for (pugi::xml_node n = types.first_child(); n;) {
      pugi::xml_node next = n.next_sibling();
      if (LocalName(n) == "Override" && std::string_view(n.attribute("PartName").value()) == partName)
        types.remove_child(n);
      n = next;
    }
    dirty.insert(kContentTypesPart);
  }

  // Dirty parts are written in set order. A part whose kept declaration is not its first node gets
  // the standard one added, and format_no_declaration stops pugixml from adding its own.
  // format_raw writes no indentation, so no whitespace is added to text. A dirty name without a
  // part is appended as a new part.
  void Serialize() {
    for (const auto& name : dirty) {
      std::ostringstream os;
      pugi::xml_document& doc = Doc(name);
      const bool hasDecl = doc.first_child().type() == pugi::node_declaration;
      if (!hasDecl) os << kXmlDeclaration;
      doc.save(os, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
      std::string* bytes = FindPart(name);
      if (!bytes) {
        AddPart(name, os.str());
      } else {
        *bytes = os.str();
      }
    }
    dirty.clear();
  }
};

// freep 0 means libzip never frees `bytes`, so the buffer must outlive the archive, which this
// function discards before returning. If zip_open_from_source fails, the caller still owns the
// source and frees it. On success the archive owns it, and zip_discard releases both.
TXlsxParts UnpackParts(std::string_view bytes) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    zip_error_fini(&err);
    Fail("out of memory");
  }
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!za) {
    const std::string why = zip_error_strerror(&err);
    zip_source_free(src);
    zip_error_fini(&err);
    Fail("it is no zip archive (" + why + ")");
  }
  zip_error_fini(&err);
  // Discards the archive on every exit, including each Fail throw below.
  struct TCloser {
    zip_t* za;
    ~TCloser() { zip_discard(za); }
  } closer{za};

  TXlsxParts parts;
  size_t total = 0;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  std::vector<char> buffer(64 * 1024);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      Fail("an entry of the archive is damaged");
    std::string name = st.name;
    // Directory entries (names ending in '/') and entries without a name are skipped.
    if (name.empty() || name.back() == '/') continue;
    // The declared size is checked before reading. The loop below counts the actual bytes again,
    // because a declared size may be absent or may not match the data.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxPartBytes) Fail("the part " + name + " is too large");
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (!f) Fail("the part " + name + " cannot be unpacked (" + zip_strerror(za) + ")");
    std::string data;
    for (;;) {
      const zip_int64_t got = zip_fread(f, buffer.data(), buffer.size());
      if (got < 0) {
        const std::string why = zip_file_strerror(f);
        zip_fclose(f);
        Fail("the part " + name + " is damaged (" + why + ")");
      }
      if (got == 0) break;
      // Each part is limited by kMaxPartBytes and all parts together by kMaxPackageBytes, counted
      // as bytes arrive, so a highly compressed entry fails before it is fully unpacked.
      if (data.size() + static_cast<size_t>(got) > kMaxPartBytes ||
          total + static_cast<size_t>(got) > kMaxPackageBytes) {
        zip_fclose(f);
        Fail("the part " + name + " is too large");
      }
      data.append(buffer.data(), static_cast<size_t>(got));
      total += static_cast<size_t>(got);
    }
    zip_fclose(f);
    parts.emplace_back(std::move(name), std::move(data));
  }
  return parts;
}

// The archive is written into an in-memory source. zip_source_keep keeps that source alive past
// zip_close, which would otherwise free it, so the finished bytes can be read back.
std::string PackParts(const TXlsxParts& parts) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!mem) {
    zip_error_fini(&err);
    Fail("out of memory");
  }
  zip_t* za = zip_open_from_source(mem, ZIP_TRUNCATE, &err);
  if (!za) {
    const std::string why = zip_error_strerror(&err);
    zip_source_free(mem);
    zip_error_fini(&err);
    Fail("the archive cannot be made (" + why + ")");
  }
  zip_error_fini(&err);
  zip_source_keep(mem);
  auto failWith = [&](const std::string& what) {
    const std::string why = zip_strerror(za);
    zip_discard(za);
    zip_source_free(mem);
    Fail(what + " (" + why + ")");
  };
  for (const auto& [name, bytes] : parts) {
    // freep 0 borrows the part's bytes. They are read only during zip_close, so `parts` must stay
    // unchanged until then. When zip_file_add fails, the source is still the caller's to free.
    zip_source_t* s = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    if (!s) failWith("the part " + name + " cannot be packed");
    if (zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(s);
      failWith("the part " + name + " cannot be packed");
    }
  }
  // zip_close compresses and writes every entry. On failure, failWith discards the archive and
  // frees the kept source.
  if (zip_close(za) != 0) failWith("the archive cannot be made");
  std::string out;
  // Reading back takes four steps: open the source, seek to the end for the size, seek to the
  // start, then read exactly that many bytes.
  bool ok = zip_source_open(mem) == 0;
  if (ok) {
    ok = zip_source_seek(mem, 0, SEEK_END) == 0;
    const zip_int64_t size = ok ? zip_source_tell(mem) : -1;
    ok = ok && size >= 0 && zip_source_seek(mem, 0, SEEK_SET) == 0;
    if (ok) {
      out.resize(static_cast<size_t>(size));
      ok = zip_source_read(mem, out.data(), static_cast<zip_uint64_t>(size)) == size;
    }
    zip_source_close(mem);
  }
  zip_source_free(mem);
  if (!ok) Fail("the archive cannot be read back from memory");
  return out;
}

namespace {

// A name passes with 1 to 31 UTF-16 units, no apostrophe at either end, not "History" under
// SameText, none of []:*?/\, valid UTF-8 and no control bytes.
bool ValidSheetName(std::string_view name) {
  if (name.empty() || Utf8ToUtf16(name).size() > 31 || name.front() == '\'' || name.back() == '\'')
    return false;
  if (SameText(name, "History")) return false;
  return name.find_first_of("[]:*?/\\") == std::string_view::npos && IsValidUtf8(name) &&
         std::none_of(name.begin(), name.end(), [](char ch) { return static_cast<unsigned char>(ch) < 32; });
}

}  // namespace

// Defined here, where TImpl is a complete type, so that unique_ptr<TImpl> can be moved and
// destroyed.
TXlsxWorkbook::TXlsxWorkbook(std::unique_ptr<TImpl> impl) : impl_(std::move(impl)) {}
TXlsxWorkbook::TXlsxWorkbook(TXlsxWorkbook&&) noexcept = default;
TXlsxWorkbook& TXlsxWorkbook::operator=(TXlsxWorkbook&&) noexcept = default;
TXlsxWorkbook::~TXlsxWorkbook() = default;

// Builds five parts: content types, root relationships, workbook, workbook relationships and
// styles. It then runs Load as for an opened file and adds "Sheet1" through AddSheet, so the new
// sheet takes the same path as sheets added later.
TXlsxWorkbook TXlsxWorkbook::New() {
  auto impl = std::make_unique<TImpl>();
  const std::string ns = kMainNs;
  impl->AddPart(
      kContentTypesPart,
      std::string(kXmlDeclaration) +
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
          "</Types>");
  impl->AddPart(kRootRelsPart,
                std::string(kXmlDeclaration) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"" +
                    kRelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  impl->AddPart("xl/workbook.xml", std::string(kXmlDeclaration) + "<workbook xmlns=\"" + ns +
                                       "\" xmlns:r=\"" + kRelNs + "\"><sheets/></workbook>");
  impl->AddPart("xl/_rels/workbook.xml.rels",
                std::string(kXmlDeclaration) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rIdStyles\" Type=\"" +
                    kRelNs +
                    "/styles\" Target=\"styles.xml\"/>"
                    "</Relationships>");
  // A minimal style sheet: one font, two fills, one border and one cell format, each count
  // attribute matching its number of elements.
  impl->AddPart(
      "xl/styles.xml",
      std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + ns +
          "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
          "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
          "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
          "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
          "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
          "borderId=\"0\"/></cellStyleXfs>"
          "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
          "xfId=\"0\"/></cellXfs>"
          "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
          "</styleSheet>");
  impl->Load();
  TXlsxWorkbook wb(std::move(impl));
  wb.AddSheet("Sheet1");
  return wb;
}

// The size is checked before the whole file is read, and a file error is rethrown as EXlsxError so
// callers catch one type.
TXlsxWorkbook TXlsxWorkbook::Open(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) throw EXlsxError("The workbook " + file.string() + " cannot be read: " + ec.message());
  if (size > kMaxPackageBytes) throw EXlsxError("The workbook " + file.string() + " is too large");
  std::string bytes;
  try {
    bytes = ReadFileBytes(file);
  } catch (const EFileError& e) {
    throw EXlsxError(e.what());
  }
  return FromBytes(bytes);
}

// The input is needed only while unpacking; the parts hold copies of the bytes.
TXlsxWorkbook TXlsxWorkbook::FromBytes(std::string_view bytes) {
  auto impl = std::make_unique<TImpl>();
  impl->parts = UnpackParts(bytes);
  impl->Load();
  return TXlsxWorkbook(std::move(impl));
}

int32_t TXlsxWorkbook::SheetCount() const { return static_cast<int32_t>(impl_->sheets.size()); }

std::string TXlsxWorkbook::SheetName(int32_t sheet) const { return impl_->Sheet(sheet).Name; }

// Returns the first sheet whose name matches under SameText, or -1. AddSheet relies on the same
// comparison to refuse a taken name.
int32_t TXlsxWorkbook::FindSheet(std::string_view name) const {
  for (size_t i = 0; i < impl_->sheets.size(); ++i)
    if (SameText(impl_->sheets[i].Name, name)) return static_cast<int32_t>(i);
  return -1;
}

int32_t TXlsxWorkbook::AddSheet(std::string_view name) {
  TImpl& m = *impl_;
  std::string title(name);
  // An invalid or taken name is replaced by the first free "SheetK". Example: with "Sheet1" and
  // "Sheet2" present, "Sheet3".
  if (!ValidSheetName(title) || FindSheet(title) >= 0) {
    for (int32_t k = 1;; ++k) {
      title = "Sheet" + std::to_string(k);
      if (FindSheet(title) < 0) break;
    }
  }
  const std::string folder = PartFolder(m.workbookPart);
  std::string part;
  // The part is the first unused worksheets/sheetK.xml under the workbook's folder.
  for (int32_t k = 1;; ++k) {
    part = folder + "worksheets/sheet" + std::to_string(k) + ".xml";
    if (!m.FindPart(part)) break;
  }
  // Relationship: a fresh id, the type family (transitional or strict) of the package.
  const std::string relsPart = RelsPartOf(m.workbookPart);
  // If the workbook has no relationships part yet, an empty one is created.
  if (!m.FindPart(relsPart)) {
    m.AddPart(relsPart,
              std::string(kXmlDeclaration) +
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
  }
  pugi::xml_node rels = m.Doc(relsPart).document_element();
  std::set<std::string> ids;
  std::string relNs = kRelNs;
  // Collects the used ids. If any existing relationship type starts with the strict namespace, the
  // new relationship uses the strict namespace too.
  ForChildren(rels, "Relationship", [&](const pugi::xml_node& r) {
    ids.insert(r.attribute("Id").value());
    if (std::string_view(r.attribute("Type").value()).substr(0, std::string_view(kStrictRelNs).size()) ==
        kStrictRelNs)
      relNs = kStrictRelNs;
  });
  std::string id;
  // Takes the first free id among "rId1", "rId2" and so on.
  for (int32_t k = 1;; ++k) {
    id = "rId" + std::to_string(k);
    if (!ids.count(id)) break;
  }
  pugi::xml_node rel = rels.append_child((Prefix(rels) + "Relationship").c_str());
  rel.append_attribute("Id") = id.c_str();
  rel.append_attribute("Type") = (relNs + "/worksheet").c_str();
  rel.append_attribute("Target") = RelativeTarget(folder, part).c_str();
  m.dirty.insert(relsPart);

  // Workbook: the <sheet> entry with the next sheet id.
  pugi::xml_node wb = m.Doc(m.workbookPart).document_element();
  pugi::xml_node sheetsNode = Child(wb, "sheets");
  if (!sheetsNode)
    sheetsNode =
        InsertOrdered(wb, Prefix(wb) + "sheets",
                      {"fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews"});
  // The new sheetId is the largest present + 1, capped at INT32_MAX; ids that do not parse count
  // as 0.
  int64_t sheetId = 0;
  ForChildren(sheetsNode, "sheet", [&](const pugi::xml_node& s) {
    sheetId = std::max<int64_t>(sheetId, ParseInt64(s.attribute("sheetId").value()).value_or(0));
  });
  std::string relPrefix;
  // Reuses whatever prefix the workbook already declares for either relationship namespace.
  // Otherwise the first undeclared one of "r", "r1", "r2" and so on is declared with relNs.
  for (pugi::xml_attribute a = wb.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view an = a.name(), av = a.value();
    if (an.substr(0, 6) == "xmlns:" && (av == kRelNs || av == kStrictRelNs))
      relPrefix = std::string(an.substr(6));
  }
  if (relPrefix.empty()) {
    relPrefix = "r";
    for (int k = 1; wb.attribute(("xmlns:" + relPrefix).c_str()); ++k) relPrefix = "r" + std::to_string(k);
    wb.append_attribute(("xmlns:" + relPrefix).c_str()) = relNs.c_str();
  }
  // The <sheet> entry is appended last, matching the index pushed into `sheets` below.
  pugi::xml_node s = sheetsNode.append_child((Prefix(wb) + "sheet").c_str());
  s.append_attribute("name") = title.c_str();
  s.append_attribute("sheetId") = std::to_string(std::min<int64_t>(sheetId + 1, INT32_MAX)).c_str();
  s.append_attribute((relPrefix + ":id").c_str()) = id.c_str();
  m.dirty.insert(m.workbookPart);

  // Content type and the empty sheet in the workbook's namespace.
  pugi::xml_node types = m.Doc(kContentTypesPart).document_element();
  pugi::xml_node ov = types.append_child((Prefix(types) + "Override").c_str());
  // PartName is absolute, with a leading slash, unlike the stored part name.
  ov.append_attribute("PartName") = ("/" + part).c_str();
  ov.append_attribute("ContentType") = kWorksheetContentType;
  m.dirty.insert(kContentTypesPart);
  // The new sheet takes the workbook's own namespace (transitional or strict).
  const std::string wbPrefix = Prefix(wb);
  // A prefix "x:" gives the declaration "xmlns:x", and no prefix gives "xmlns". If that attribute
  // is missing, the transitional namespace is used.
  const std::string nsAttr = wbPrefix.empty() ? "xmlns" : "xmlns:" + wbPrefix.substr(0, wbPrefix.size() - 1);
  const std::string mainNs = wb.attribute(nsAttr.c_str()) ? wb.attribute(nsAttr.c_str()).value() : kMainNs;
  m.AddPart(part,
            std::string(kXmlDeclaration) + "<worksheet xmlns=\"" + mainNs + "\"><sheetData/></worksheet>");
  // The new sheet is last in both <sheets> and `sheets`, so the returned index is its position.
  m.sheets.push_back({title, part, id, true});
  return static_cast<int32_t>(m.sheets.size()) - 1;
}

// PrepareCell runs first, so an empty text leaves a cell holding only its reference and style.
// Text is written as an inline string, so the shared strings part is never changed.
void TXlsxWorkbook::SetCellText(int32_t sheet, int32_t row, int32_t col, std::string_view text) {
  pugi::xml_node cell = impl_->PrepareCell(sheet, row, col);
  if (text.empty()) return;  // an empty text clears the cell
  const std::string pre = Prefix(cell);
  cell.append_attribute("t") = "inlineStr";
  pugi::xml_node t = cell.append_child((pre + "is").c_str()).append_child((pre + "t").c_str());
  // xml:space="preserve" keeps leading and trailing spaces when the file is read.
  t.append_attribute("xml:space") = "preserve";
  t.text().set(EncodeCellText(text).c_str());
}

void TXlsxWorkbook::SetCellNumber(int32_t sheet, int32_t row, int32_t col, double value) {
  // Checked before PrepareCell, so NaN or infinity leaves the cell unchanged.
  if (!std::isfinite(value)) Fail("a cell cannot hold " + FormatShortest(value));
  pugi::xml_node cell = impl_->PrepareCell(sheet, row, col);
  // With no "t" attribute, the <v> value is a number.
  cell.append_child((Prefix(cell) + "v").c_str()).text().set(FormatShortest(value).c_str());
}

// Order matters: PrepareSave can mark more parts dirty, Serialize writes every dirty part into
// `parts`, and only then are they packed.
std::string TXlsxWorkbook::SaveToBytes() {
  impl_->PrepareSave();
  impl_->Serialize();
  return PackParts(impl_->parts);
}

// The bytes are built fully before the file is written, so a failure while packing throws before
// the file is touched.
void TXlsxWorkbook::Save(const std::filesystem::path& file) { WriteFileAtomic(file, SaveToBytes()); }

// Returns values keyed by (row, column). Cells without a value are left out, and shared strings
// are loaded once per call.
std::map<std::pair<int32_t, int32_t>, std::string> TXlsxWorkbook::ReadCells(int32_t sheet) const {
  std::map<std::pair<int32_t, int32_t>, std::string> cells;
  const pugi::xml_node root = impl_->WorksheetRoot(sheet);
  const std::vector<std::string> shared = impl_->SharedStrings();
  // Rows and cells stand in ascending order (as the writer keeps them); a sheet that says
  // otherwise is damaged, not read as one of its possible meanings.
  int32_t row = 0;
  // A sheet without <sheetData> gives a null node here, so the result is empty.
  ForChildren(Child(root, "sheetData"), "row", [&](const pugi::xml_node& r) {
    if (const pugi::xml_attribute ra = r.attribute("r")) {
      const auto n = ParseBoundedInt(ra.value(), 1, kXlsxMaxRow);
      if (!n) Fail("a row number of the sheet is damaged");
      if (*n <= row) Fail("the rows of the sheet are out of order");
      row = *n;
    } else if (++row > kXlsxMaxRow) {
      Fail("the sheet has too many rows");
    }
    int32_t col = 0;
    ForChildren(r, "c", [&](const pugi::xml_node& c) {
      if (const pugi::xml_attribute ca = c.attribute("r")) {
        int32_t rr = 0, cc = 0;
        if (!ParseCellReference(ca.value(), rr, cc)) Fail("a cell reference of the sheet is damaged");
        if (cc <= col) Fail("the cells of a row are out of order");
        col = cc;
      } else if (++col > kXlsxMaxCol) {
        Fail("a row of the sheet has too many cells");
      }
      const std::string_view type = c.attribute("t").value();
      const pugi::xml_node v = Child(c, "v");
      std::string text;
      // inlineStr cells give their string item, "s" cells the shared string at the index in <v>,
      // and "b" cells TRUE or FALSE. Every other type, numbers and cached formula results among
      // them, gives the unescaped <v> text.
      if (type == "inlineStr") {
        if (!Child(c, "is")) return;
        text = StringItemText(Child(c, "is"));
      } else if (!v) {
        return;
      } else if (type == "s") {
        // An index that does not parse, is negative or lies past the list fails the whole read
        // instead of being skipped.
        const auto index = ParseInt32(Trim(v.text().get()));
        if (!index || *index < 0 || static_cast<size_t>(*index) >= shared.size())
          Fail("a cell refers to a shared string that does not exist");
        text = shared[static_cast<size_t>(*index)];
      } else if (type == "b") {
        text = Trim(v.text().get()) == "1" ? "TRUE" : "FALSE";
      } else {
        text = DecodeCellText(v.text().get());
      }
      // An inline string with empty text is still recorded, as an empty value.
      cells[{row, col}] = std::move(text);
    });
  });
  return cells;
}

}  // namespace quorix
