/*
 * Turns the names of a plate folder's files into well positions. ListPlateFiles collects and sorts
 * the names; DecodeWellNames strips their common prefix and tries six naming rules in a fixed
 * order. The first rule that assigns at least one file is the only one used. CleanUp then shifts
 * columns when a name gave column 0, drops off-plate positions and unassigns duplicate wells. If
 * any file is still unplaced, every file gets a default reading-order position instead. Per-file
 * rules write Row and Col on each TWellFile directly, while the token rule decides for the whole
 * list at once.
 */
#include "plate_layout/well_names.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "infra/text_utils.h"
#include "plate_layout/pcre_pattern.h"

namespace quorix {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ASCII-only upper-casing, so the result does not depend on the C locale as toupper's would.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Only A..P, the 16 rows of a 384-well plate, in either case.
bool IsRowLetter(char c) {
  const char u = Upper(c);
  return u >= 'A' && u <= 'P';
}

// The name without its extension (the part after the last dot).
std::string BaseName(std::string_view name) {
  // Only the last dot counts: "a.b.fcs" gives "a.b", and a name without a dot is returned whole.
  const size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// A 1-based character range of `s` (Copy semantics: clipped to the text).
std::string Copy(std::string_view s, size_t from1, size_t count) {
  // e.g. Copy("SAMPLE_B07x", 8, 3) gives "B07". A start of 0 or past the end gives an empty
  // string, and a count running past the end is cut.
  if (from1 == 0 || from1 > s.size()) return {};
  return std::string(s.substr(from1 - 1, count));
}

// Leading decimal digits of `s`, at most `maxDigits`; nullopt when it does not start with one.
std::optional<int32_t> LeadingNumber(std::string_view s, size_t maxDigits) {
  // e.g. ("12ab", 2) gives 12 and ("123", 2) also gives 12, because digits beyond maxDigits are
  // not read.
  int32_t v = 0;
  size_t n = 0;
  while (n < s.size() && n < maxDigits && IsDigit(s[n])) v = v * 10 + (s[n++] - '0');
  if (n == 0) return std::nullopt;
  return v;
}

using TDecodeOne = std::function<bool(TWellFile& file)>;

// Rule 1: "SAMPLE" + separator + a three-character well name + more.
bool DecodeSample(TWellFile& f) {
  // The separator at position 7 is not checked. Characters 8 to 10 must form a well name; e.g.
  // "Sample_C11_x" gives row 2, column 10.
  const std::string base = BaseName(f.FileName);
  if (base.size() < 10 || UpperCase(base.substr(0, 6)) != "SAMPLE") return false;
  return ParseWellName(Copy(base, 8, 3), f.Row, f.Col);
}

// Rule 3: the first letter A..P followed by one or two digits after the common prefix.
bool DecodeEmbedded(TWellFile& f) {
  // Searches NoPrefix, so a letter-digit pair in the part shared by all files cannot be taken as
  // the well.
  static const TPcrePattern pattern("[A-P]{1}[0-9]{1,2}", true);
  const std::string rest = BaseName(f.NoPrefix);
  const auto m = pattern.Find(rest);
  if (!m) return false;
  // The column is the digits matched (the pattern takes two when there are two).
  const auto number = LeadingNumber(std::string_view(rest).substr(m->start + 1), 2);
  if (!number) return false;
  // e.g. a match "D12" gives row 3, column 11.
  f.Row = Upper(rest[m->start]) - 'A';
  f.Col = *number - 1;
  return true;
}

// Rule 4: "WELL_" + a three-character well name.
bool DecodeWellPrefix(TWellFile& f) {
  // e.g. "Well_H12.fcs" has base "Well_H12", whose characters 6 to 8 "H12" give row 7, column 11.
  const std::string base = BaseName(f.FileName);
  if (base.size() < 7 || UpperCase(base.substr(0, 5)) != "WELL_") return false;
  return ParseWellName(Copy(base, 6, 3), f.Row, f.Col);
}

// Rule 5: the part after the last underscore starts with a row letter and a digit.
bool DecodeLastPart(TWellFile& f) {
  const std::string base = BaseName(f.FileName);
  const size_t us = base.rfind('_');
  const std::string last = us == std::string::npos ? base : base.substr(us + 1);
  if (last.size() < 2 || !IsRowLetter(last[0]) || !IsDigit(last[1])) return false;
  // Like every other rule, the column number is 1-based on the file name.
  const auto number = LeadingNumber(std::string_view(last).substr(1), 2);
  f.Row = Upper(last[0]) - 'A';
  // number always has a value here because last[1] was checked to be a digit; e.g. "Run_b3" gives
  // row 1, column 2.
  f.Col = *number - 1;
  return true;
}

// Rule 6: the part after the last blank starts with a three-digit well number 001..096.
bool DecodeSequence(TWellFile& f) {
  const std::string base = BaseName(f.FileName);
  const size_t blank = base.rfind(' ');
  const std::string last = blank == std::string::npos ? base : base.substr(blank + 1);
  if (last.size() < 3 || !IsDigit(last[0]) || !IsDigit(last[1]) || !IsDigit(last[2])) return false;
  // The number is 1-based; e.g. "Plate 014" gives n 13, row 1, column 1, and "096" gives row 7,
  // column 11. Anything above 096 fails the row check.
  const int32_t n = (last[0] - '0') * 100 + (last[1] - '0') * 10 + (last[2] - '0') - 1;
  if (n / 12 > 7) return false;
  f.Row = n / 12;  // truncating division: "000" gives row 0, column -1
  f.Col = n % 12;
  return true;
}

// Applies a per-file rule to every file; the number of files it assigned.
int32_t ApplyRule(TWellFileList& list, const TDecodeOne& rule) {
  // Every file is overwritten: one the rule places keeps the rule's position, and every other
  // becomes kNotAssigned, so positions from an earlier attempt do not survive.
  int32_t assigned = 0;
  for (auto& f : list.Items()) {
    f.Row = f.Col = -1;
    if (rule(f)) {
      ++assigned;
    } else {
      f.Row = f.Col = kNotAssigned;
    }
  }
  return assigned;
}

// Every file has a value and no two files the same one.
template <class T>
bool AllDistinct(const std::vector<std::optional<T>>& values) {
  // Stops at the first missing value or repeat. An empty list also fails, so the token rule never
  // claims a list with no files.
  std::set<T> seen;
  for (const auto& v : values)
    if (!v || !seen.insert(*v).second) return false;
  return !values.empty();
}

// Rule 2: whole tokens "Tube<n>" or a well name "B12" (number 1..24).
int32_t DecodeTokens(TWellFileList& list) {
  // Tokens are the parts between "_", "-", blank and ".". For each file only its first Tube token
  // and its first valid well token count. The well reading wins when every file has one and no two
  // share it; otherwise the tube numbers are used under the same condition. A list that meets
  // neither gets nothing.
  static const TPcrePattern tubePattern("^Tube\\d{1,3}$", true);
  static const TPcrePattern wellPattern("^[A-P]\\d{1,2}$", true);
  const size_t n = list.Items().size();
  std::vector<std::optional<std::pair<int32_t, int32_t>>> wells(n);
  std::vector<std::optional<int32_t>> tubes(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string base = BaseName(list[i].FileName);
    size_t start = 0;
    // The bound lets the loop look once at the text after the last separator, even when it is
    // empty, and then stop because start passes the size.
    while (start <= base.size()) {
      size_t end = base.find_first_of("_- .", start);
      if (end == std::string::npos) end = base.size();
      const std::string_view token = std::string_view(base).substr(start, end - start);
      if (!token.empty()) {
        // The pattern guarantees digits after "Tube", so LeadingNumber has a value; e.g. "Tube12"
        // gives 12.
        if (!tubes[i] && tubePattern.Matches(token)) tubes[i] = *LeadingNumber(token.substr(4), 3);
        if (!wells[i] && wellPattern.Matches(token)) {
          const int32_t number = *LeadingNumber(token.substr(1), 2);
          // Numbers outside 1..24, such as "A0" or "B25", give the file no well reading, and the
          // search goes on with later tokens.
          if (number >= 1 && number <= 24) wells[i] = std::make_pair(Upper(token[0]) - 'A', number - 1);
        }
      }
      start = end + 1;
    }
  }
  if (AllDistinct(wells)) {
    for (size_t i = 0; i < n; ++i) {
      list[i].Row = wells[i]->first;
      list[i].Col = wells[i]->second;
    }
    return static_cast<int32_t>(n);
  }
  if (AllDistinct(tubes)) {
    int32_t largest = 0;
    for (const auto& t : tubes) largest = std::max(largest, *t);
    // A largest tube number above 96 means 24 columns; e.g. Tube 30 at width 12 is row 2, column
    // 5, and Tube 120 at width 24 is row 4, column 23.
    const int32_t w = largest > 96 ? 24 : 12;
    for (size_t i = 0; i < n; ++i) {
      list[i].Row = (*tubes[i] - 1) / w;  // truncating, as the column -1 clean-up expects
      list[i].Col = (*tubes[i] - 1) % w;
    }
    return static_cast<int32_t>(n);
  }
  return 0;
}

// Shifts columns when a name gave column 0, drops positions outside a 384-well plate, and
// unassigns the later of two files on one well. False when such a duplicate was found.
bool CleanUp(TWellFileList& list) {
  // A column of -1 only arises from a number 0 in a name, so its presence means the names count
  // columns from 0. Every assigned file then moves one column right, and names numbered 0 and 1
  // end in columns 0 and 1.
  bool shift = false;
  for (const auto& f : list.Items())
    if (f.Row != kNotAssigned && f.Col == -1) shift = true;
  if (shift)
    for (auto& f : list.Items())
      if (f.Row != kNotAssigned) ++f.Col;
  // Positions are tested against 16 x 24, so a 96-well name like "B13" is kept and later makes
  // PlateType report a 384-well plate.
  for (auto& f : list.Items())
    if (f.Row < 0 || f.Row >= kMaxPlateRows || f.Col < 0 || f.Col >= kMaxPlateCols)
      f.Row = f.Col = kNotAssigned;
  bool ok = true;
  std::set<std::pair<int32_t, int32_t>> used;
  // Duplicates are found in list order: the earlier file keeps the well and each later one is
  // unassigned, which fails DecodeWellNames' AllAssigned test.
  for (auto& f : list.Items()) {
    if (!f.Assigned()) continue;
    if (!used.insert({f.Row, f.Col}).second) {
      f.Row = f.Col = kNotAssigned;
      ok = false;
    }
  }
  return ok;
}

}  // namespace

// Rows are A..P only. The number is not range-checked here, so "A0" gives column -1 and "A30"
// column 29, left for callers such as CleanUp.
bool ParseWellName(std::string_view name, int32_t& row, int32_t& col) {
  const std::string s = UpperCase(TrimView(name));
  if (s.size() < 2 || s[0] < 'A' || s[0] > 'P') return false;
  const auto number = ParseInt32(std::string_view(s).substr(1));
  if (!number) return false;
  row = s[0] - 'A';
  col = *number - 1;
  return true;
}

std::string WellName(int32_t row, int32_t col) {
  // No bounds check; e.g. column -1 gives "A0".
  return std::string(1, static_cast<char>('A' + row)) + std::to_string(col + 1);
}

// ---- TWellFileList -------------------------------------------------------------------------------

void TWellFileList::AddWell(int32_t Row, int32_t Col, std::string_view FileName) {
  TWellFile f;
  f.Row = Row;
  f.Col = Col;
  f.FileName = std::string(FileName);
  items_.push_back(std::move(f));
}

void TWellFileList::AddStrings(const std::vector<std::string>& List) {
  for (const auto& s : List) AddWell(kNotAssigned, kNotAssigned, s);
}

void TWellFileList::ResetWells() {
  for (auto& f : items_) f.Row = f.Col = kNotAssigned;
}

void TWellFileList::SetDefaultWells() {
  // e.g. with 100 files the grid is 16 x 24 and index 24 goes to row 1, column 0; with 96 or
  // fewer, index 13 goes to row 1, column 1.
  const bool large = items_.size() > 96;
  const int32_t rows = large ? 16 : 8, cols = large ? 24 : 12;
  for (size_t i = 0; i < items_.size(); ++i) {
    const auto k = static_cast<int32_t>(i);
    if (k < rows * cols) {
      items_[i].Row = k / cols;
      items_[i].Col = k % cols;
    } else {
      items_[i].Row = items_[i].Col = kNotAssigned;
    }
  }
}

void TWellFileList::RemovePrefix() {
  // common starts at the first name's length and shrinks to its match with each name in turn; e.g.
  // "Plate1_A1" and "Plate1_B2" leave "A1" and "B2". With a single file the whole name is the
  // prefix, and NoPrefix is empty.
  size_t common = items_.empty() ? 0 : items_.front().FileName.size();
  for (const auto& f : items_) {
    const std::string& a = items_.front().FileName;
    size_t k = 0;
    while (k < common && k < f.FileName.size() && f.FileName[k] == a[k]) ++k;
    common = k;
  }
  for (auto& f : items_) f.NoPrefix = f.FileName.substr(common);
}

std::vector<std::string> TWellFileList::AsStringList() const {
  std::vector<std::string> r;
  r.reserve(items_.size());
  for (const auto& f : items_) r.push_back(f.FileName);
  return r;
}

std::vector<std::string> TWellFileList::AsStringArray(const std::filesystem::path& Dir) const {
  std::vector<std::string> r;
  r.reserve(items_.size());
  // An empty Dir gives the bare names; otherwise each name is joined to Dir by std::filesystem.
  for (const auto& f : items_) r.push_back(Dir.empty() ? f.FileName : (Dir / f.FileName).string());
  return r;
}

TPlateType TWellFileList::PlateType() const {
  // Any assigned file past row H or column 12 makes the plate pt384. Unassigned files are ignored,
  // so a list with no placed files is pt96.
  for (const auto& f : items_)
    if (f.Assigned() && (f.Row > 7 || f.Col > 11)) return pt384;
  return pt96;
}

bool TWellFileList::AllAssigned() const {
  return std::all_of(items_.begin(), items_.end(), [](const TWellFile& f) { return f.Assigned(); });
}

TWellFileList TWellFileList::SortedByWell() const {
  // Unassigned files have -2 in both fields and sort before every placed file.
  TWellFileList r = *this;
  std::stable_sort(r.items_.begin(), r.items_.end(), [](const TWellFile& a, const TWellFile& b) {
    return std::make_pair(a.Row, a.Col) < std::make_pair(b.Row, b.Col);
  });
  return r;
}

// ---- Folder listing and decoding -----------------------------------------------------------------

std::vector<std::string> ListPlateFiles(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> fcs, numbered;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A folder that cannot be opened, or an error while stepping through it, throws; a single entry
  // whose type cannot be read is skipped instead.
  if (ec) throw std::runtime_error("Cannot read the folder " + dir.string() + ": " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = it->path().filename().string();
    const std::string ext = LowerCase(it->path().extension().string());
    if (ext == ".fcs" || ext == ".lmd")
      fcs.push_back(name);
    else if (ext.size() == 4 && IsDigit(ext[1]) && IsDigit(ext[2]) && IsDigit(ext[3]))
      numbered.push_back(name);
  }
  if (ec) throw std::runtime_error("Cannot read the folder " + dir.string() + ": " + ec.message());
  // Both lists are filled in one pass. The numbered files are used only when the folder has no
  // .fcs or .lmd file at all.
  std::vector<std::string>& result = fcs.empty() ? numbered : fcs;
  std::sort(result.begin(), result.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = UpperCase(a), ub = UpperCase(b);
    // Names equal up to case are ordered by their exact bytes, so the result does not depend on
    // listing order; e.g. "a.fcs" and "A.fcs" sort as "A.fcs", "a.fcs".
    return ua != ub ? ua < ub : a < b;
  });
  return result;
}

bool DecodeWellNames(TWellFileList& list, bool decode) {
  list.ResetWells();
  if (!decode) return false;
  // The prefix must be removed before the rules run because the embedded-well rule reads NoPrefix.
  list.RemovePrefix();
  const std::vector<std::function<int32_t(TWellFileList&)>> rules = {
      [](TWellFileList& l) { return ApplyRule(l, DecodeSample); },
      [](TWellFileList& l) { return DecodeTokens(l); },
      [](TWellFileList& l) { return ApplyRule(l, DecodeEmbedded); },
      [](TWellFileList& l) { return ApplyRule(l, DecodeWellPrefix); },
      [](TWellFileList& l) { return ApplyRule(l, DecodeLastPart); },
      [](TWellFileList& l) { return ApplyRule(l, DecodeSequence); },
  };
  bool decoded = false;
  for (const auto& rule : rules) {
    // A rule that assigns nothing passes to the next. The first that assigns at least one file
    // decides alone, even when it places only some files.
    if (rule(list) == 0) continue;
    decoded = CleanUp(list) && list.AllAssigned();
    break;
  }
  if (!decoded || !list.AllAssigned()) {
    // Defaults replace every position, including those the rule did place, so a result is never
    // part decoded and part default.
    list.ResetWells();
    list.SetDefaultWells();
    return false;
  }
  return true;
}

bool DecodeWellFileNames(const std::filesystem::path& dir, bool decode, TWellFileList& list) {
  list.Clear();
  list.AddStrings(ListPlateFiles(dir));
  return DecodeWellNames(list, decode);
}

}  // namespace quorix
