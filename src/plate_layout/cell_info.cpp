/*
 * Keeps the annotations of each well and turns them into byte records and an annotation file. A
 * TCellInfo holds two optional string lists, the briefs and the memo, plus the flags Selected and
 * Duplicat. A TCellInfoTable always holds a 16 x 24 grid of TCellInfo, while its selection,
 * duplicate and footnote methods only touch the RowCount x ColCount area given by PlateType.
 * Copying, comparing and cloning a table all go through SaveToStream and LoadFromStream, so only
 * fields in the record survive a copy.
 */
#include "plate_layout/cell_info.h"

#include <algorithm>
#include <set>

#include "infra/atomic_file.h"
#include "infra/binary_stream.h"
#include "infra/text_utils.h"

namespace quorix {

namespace {

// LoadFromStream relies on these: a version above 1 carries the plate type, and a version above 2
// also carries the dilution settings.
constexpr int32_t kCellInfoVersion = 2;
constexpr int32_t kTableVersion = 3;
// The shortest TCellInfo record: the older form with two absent lists.
constexpr size_t kMinCellInfoBytes = 2;

// A line holding only what TrimView strips counts as blank, both for MemoIsEmpy and for LineCount.
bool IsBlank(std::string_view s) { return TrimView(s).empty(); }

}  // namespace

int32_t TCellList::Add(int32_t row, int32_t col) {
  items_.push_back({row, col});
  return Count() - 1;
}

// An absent list writes a single false and nothing else; an empty list writes true and a count of
// 0. That way the two states stay distinct after a round trip.
void WriteStringList(TByteWriter& w, const std::optional<std::vector<std::string>>& list) {
  w.WriteBool(list.has_value());
  if (!list) return;
  w.WriteInt32(static_cast<int32_t>(list->size()));
  for (const auto& s : *list) w.WriteString(s);
}

std::optional<std::vector<std::string>> ReadStringList(TByteReader& r) {
  if (!r.ReadBool()) return std::nullopt;
  // The reserve below trusts the count that ReadCount returns.
  const int32_t n = r.ReadCount(4);  // each string needs at least its count
  std::vector<std::string> list;
  list.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) list.push_back(r.ReadString());
  return list;
}

// --- TCellInfo -------------------------------------------------------------------------------

void TCellInfo::Assign(const TCellInfo& other, bool copySelection) {
  // The absent or present state of each list is copied as it is; Duplicat, Tag and Position are
  // left alone.
  fBrief = other.fBrief;
  fMemo = other.fMemo;
  if (copySelection) Selected = other.Selected;
}

// Both lists become absent rather than empty, and Selected stays as it was.
void TCellInfo::Clear() {
  fBrief.reset();
  fMemo.reset();
}

std::string TCellInfo::GetBrief(int32_t i) const {
  // Reading never creates the list, so a const cell stays as it is.
  if (!fBrief || i < 0 || static_cast<size_t>(i) >= fBrief->size()) return {};
  return (*fBrief)[static_cast<size_t>(i)];
}

void TCellInfo::SetBrief(int32_t i, std::string_view text) {
  if (i < 0) return;
  auto& b = Briefs();
  // For example, SetBrief(3, "x") on a cell with no briefs gives ["", "", "", "x"].
  if (b.size() <= static_cast<size_t>(i)) b.resize(static_cast<size_t>(i) + 1);
  b[static_cast<size_t>(i)] = std::string(text);
}

std::vector<std::string>& TCellInfo::Briefs() {
  if (!fBrief) fBrief.emplace();
  return *fBrief;
}

std::vector<std::string>& TCellInfo::Memo() {
  if (!fMemo) fMemo.emplace();
  return *fMemo;
}

std::string TCellInfo::GetBrief3() const { return GetBrief(2) + GetBrief(3); }

// LowerCase is applied only to find the letter, and "a" is tried before "b". For example, "B12A"
// finds "a" at 3, so brief 2 = "a" and brief 3 = "B12". Brief 2 always holds the lower-case
// letter.
void TCellInfo::SetBrief3(std::string_view text) {
  std::string rest(text);
  for (const char letter : {'a', 'b'}) {
    const auto pos = LowerCase(rest).find(letter);
    if (pos == std::string::npos) continue;
    rest.erase(pos, 1);
    SetBrief(2, std::string(1, letter));
    SetBrief(3, rest);
    return;
  }
  SetBrief(2, "");
  SetBrief(3, rest);
}

bool TCellInfo::MemoIsEmpy() const {
  if (!fMemo) return true;
  return std::all_of(fMemo->begin(), fMemo->end(), [](const std::string& s) { return IsBlank(s); });
}

// An absent list gives 0.
int32_t TCellInfo::LineCount() const {
  if (!fBrief) return 0;
  return static_cast<int32_t>(
      std::count_if(fBrief->begin(), fBrief->end(), [](const std::string& s) { return !IsBlank(s); }));
}

// Brief 3 is not part of the title. For example, briefs "S1", "", "a" give "S1_a".
std::string TCellInfo::Title() const {
  std::string t;
  for (int32_t i = 0; i < 3; ++i) {
    const std::string part = GetBrief(i);
    if (part.empty()) continue;
    if (!t.empty()) t += '_';
    t += part;
  }
  return t;
}

// "c0.5" passes, while "c" alone fails on its length.
bool TCellInfo::IsConcentration() const {
  const std::string b = GetBrief(0);
  return b.size() > 1 && (b[0] == 'c' || b[0] == 'C') &&
         ParseDouble(std::string_view(b).substr(1)).has_value();
}

void TCellInfo::FillEmpty(std::string_view text) {
  if (GetBrief(0).empty()) SetBrief(0, text);
  if (GetBrief(1).empty()) SetBrief(1, text);
  // With "xxx" the text has no "a" or "b", so brief 2 is emptied and brief 3 becomes "xxx".
  if (GetBrief3().empty()) SetBrief3(text);
}

void TCellInfo::MarkDuplicats(TCellInfo& other) {
  for (int32_t i = 0; i < 4; ++i) {
    const std::string a = GetBrief(i);
    if (a.empty() || !SameText(a, other.GetBrief(i))) return;
  }
  Duplicat = true;
  other.Duplicat = true;
}

bool TCellInfo::MemoEqual(const std::vector<std::string>& lines) const {
  // An absent memo equals an empty list, just as a present empty memo does.
  if (!fMemo) return lines.empty();
  return *fMemo == lines;
}

void TCellInfo::SaveToStream(TByteWriter& w) const {
  w.WriteInt32(kCellInfoVersion);
  w.WriteBool(Selected);
  WriteStringList(w, fBrief);
  WriteStringList(w, fMemo);
}

void TCellInfo::LoadFromStream(TByteReader& r) {
  // The older record has no version: it starts with the brief list's presence byte (0 or 1).
  const size_t start = r.Position();
  // The byte is only peeked and the position is then restored. Any first byte above 1 is taken as
  // the start of a versioned record.
  const uint8_t first = r.ReadUInt8();
  r.Seek(start);
  if (first > 1) {
    // The version value itself is not used. An older record has no Selected field, so the current
    // value is kept.
    r.ReadInt32();
    Selected = r.ReadBool();
  }
  fBrief = ReadStringList(r);
  fMemo = ReadStringList(r);
  if (fBrief && fBrief->size() == 3) {
    // The text is copied before SetBrief3 because SetBrief3 writes into the same vector. For
    // example, ["S", "x", "a12"] becomes ["S", "x", "a", "12"].
    const std::string third = (*fBrief)[2];
    SetBrief3(third);
  }
}

// --- TCellInfoTable --------------------------------------------------------------------------

TCellInfoTable::TCellInfoTable() {
  // The full 16 x 24 grid is built whatever the plate type, and each cell knows its own position.
  Cells.resize(kRows);
  for (int32_t r = 0; r < kRows; ++r) {
    Cells[size_t(r)].reserve(kCols);
    for (int32_t c = 0; c < kCols; ++c) Cells[size_t(r)].emplace_back(TGridPoint{r, c});
  }
}

TCellInfoTable& TCellInfoTable::operator=(const TCellInfoTable& other) {
  if (this != &other) Assign(other);
  return *this;
}

void TCellInfoTable::Clear() {
  Title.clear();
  for (auto& row : Cells)
    for (auto& c : row) {
      c.Clear();
      c.Selected = false;
      c.Duplicat = false;
    }
}

void TCellInfoTable::DeselectAll() {
  for (auto& row : Cells)
    for (auto& c : row) c.Selected = false;
}

// Both corners are clamped to the current plate type's size. For example, on a 96-well plate (-3,
// 5) and (20, 2) become (0, 5) and (7, 2), which selects rows 0..7 and columns 2..5.
void TCellInfoTable::SetSelection(TGridPoint p1, TGridPoint p2, bool deselect) {
  auto clamp = [this](TGridPoint p) {
    return TGridPoint{std::clamp(p.row, 0, RowCount() - 1), std::clamp(p.col, 0, ColCount() - 1)};
  };
  p1 = clamp(p1);
  p2 = clamp(p2);
  if (deselect) DeselectAll();
  for (int32_t r = std::min(p1.row, p2.row); r <= std::max(p1.row, p2.row); ++r)
    for (int32_t c = std::min(p1.col, p2.col); c <= std::max(p1.col, p2.col); ++c) Cell(r, c).Selected = true;
}

int32_t TCellInfoTable::SelectedCount() const { return static_cast<int32_t>(SelectedList(false).size()); }

std::vector<TGridPoint> TCellInfoTable::SelectedList(bool sorted) const {
  std::vector<TGridPoint> list;
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < ColCount(); ++c)
      if (Cell(r, c).Selected) list.push_back({r, c});
  if (sorted)
    std::stable_sort(list.begin(), list.end(), [this](TGridPoint a, TGridPoint b) {
      return Cell(a.row, a.col).Tag < Cell(b.row, b.col).Tag;
    });
  return list;
}

TCellRect TCellInfoTable::SelectedRect() const {
  const auto list = SelectedList(false);
  if (list.empty()) return {};
  // The corners come from the first and last selected cells, not from a minimum or maximum.
  // Selecting (0, 5) and (2, 1) gives left 5 and right 1.
  return {list.front().col, list.front().row, list.back().col, list.back().row};
}

std::string TCellInfoTable::SelectedTitles() const {
  std::string out;
  std::set<std::string> seen;
  for (const auto& p : SelectedList(false)) {
    const std::string t = Cell(p.row, p.col).Title();
    // Titles are told apart by exact text. An empty title is skipped, and a repeated one keeps
    // only its first place.
    if (t.empty() || !seen.insert(t).second) continue;
    if (!out.empty()) out += ',';
    out += t;
  }
  return out;
}

void TCellInfoTable::SelectedMemos(const std::vector<std::string>& lines) {
  // Memo() creates the list, so every selected cell ends up with a present memo even when lines is
  // empty.
  for (const auto& p : SelectedList(false)) Cell(p.row, p.col).Memo() = lines;
}

void TCellInfoTable::SetSelectedBriefs(int32_t i, std::string_view text) {
  for (const auto& p : SelectedList(false)) Cell(p.row, p.col).SetBrief(i, text);
}

void TCellInfoTable::SwopBriefs12() {
  for (const auto& p : SelectedList(false)) {
    TCellInfo& c = Cell(p.row, p.col);
    const std::string b0 = c.GetBrief(0), b1 = c.GetBrief(1);
    c.SetBrief(0, b1);
    c.SetBrief(1, b0);
    // For example, briefs "S1" and "" swap to "" and "S1", then brief 0 becomes "xxx". An empty
    // Brief3 is filled as well.
    c.FillEmpty("xxx");
  }
}

void TCellInfoTable::SwopBriefs23() {
  for (const auto& p : SelectedList(false)) {
    TCellInfo& c = Cell(p.row, p.col);
    // For example, brief 1 "x" with brief 2 "a" and brief 3 "12" gives brief 1 "a12", and
    // SetBrief3("x") leaves brief 2 empty and brief 3 "x".
    const std::string b1 = c.GetBrief(1), b3 = c.GetBrief3();
    c.SetBrief(1, b3);
    c.SetBrief3(b1);
    c.FillEmpty("xxx");
  }
}

bool TCellInfoTable::HasMemos() const {
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < ColCount(); ++c)
      if (!Cell(r, c).MemoIsEmpy()) return true;
  return false;
}

std::vector<std::string> TCellInfoTable::FootNotes() const {
  std::vector<std::string> lines;
  if (!HasMemos()) return lines;
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < ColCount(); ++c) {
      const TCellInfo& cell = Cell(r, c);
      if (cell.MemoIsEmpy()) continue;
      lines.push_back("*" + WellName(r, c));
      for (const auto& m : *cell.MemoList()) lines.push_back("\t" + m);
    }
  return lines;
}

void TCellInfoTable::MarkDuplicats() {
  ResetDuplicats();
  const int32_t rows = RowCount(), cols = ColCount(), n = rows * cols;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j) Cell(i / cols, i % cols).MarkDuplicats(Cell(j / cols, j % cols));
}

void TCellInfoTable::ResetDuplicats() {
  for (auto& row : Cells)
    for (auto& c : row) c.Duplicat = false;
}

// Selected is part of the record and so is compared, but Tag, Duplicat and Position are not. Cells
// outside the plate area are compared too.
bool TCellInfoTable::IsEqual(const TCellInfoTable& other) const {
  TByteWriter a, b;
  SaveToStream(a);
  other.SaveToStream(b);
  return a.Bytes() == b.Bytes();
}

// Duplicat and Tag come back at their defaults, because the record does not carry them.
void TCellInfoTable::Assign(const TCellInfoTable& other) {
  TByteWriter w;
  other.SaveToStream(w);
  TByteReader r(w.Bytes());
  LoadFromStream(r);
}

void TCellInfoTable::Assign(TWellPoint topLeft, const TCellInfoTable& other) {
  const auto list = other.SelectedList(false);
  if (list.empty()) return;
  // For example, if the first selected cell is (2, 3) and topLeft is x 0, y 5, the shift is +3
  // rows and -3 columns, so (4, 6) lands on (7, 3).
  const int32_t dr = topLeft.y - list.front().row, dc = topLeft.x - list.front().col;
  for (const auto& p : list) {
    const int32_t r = p.row + dr, c = p.col + dc;
    if (r < 0 || r >= RowCount() || c < 0 || c >= ColCount()) continue;
    Cell(r, c).Assign(other.Cell(p.row, p.col), false);
  }
}

std::unique_ptr<TCellInfoTable> TCellInfoTable::Clon() const {
  return std::make_unique<TCellInfoTable>(*this);
}

void TCellInfoTable::SaveToStream(TByteWriter& w) const {
  w.WriteInt32(kTableVersion);
  w.WriteString(Title);
  w.WriteUInt8(PlateType);
  w.WriteSingle(DilutionFactor);
  w.WriteInt32(DilutionNumber);
  // All 16 x 24 cells are written even for a 96-well plate.
  w.WriteInt32(kRows);
  w.WriteInt32(kCols);
  for (const auto& row : Cells)
    for (const auto& c : row) c.SaveToStream(w);
}

void TCellInfoTable::LoadFromStream(TByteReader& r) {
  TCellInfoTable t;  // filled completely before it replaces this table
  const int32_t version = r.ReadInt32();
  t.Title = r.ReadString();
  int32_t type = -1;
  if (version > 1) {
    type = r.ReadUInt8();
    // Plate type bytes above pt384 are rejected.
    if (type > pt384) throw EStreamReadError();
  }
  if (version > 2) {
    t.DilutionFactor = r.ReadSingle();
    t.DilutionNumber = r.ReadInt32();
  }
  const int32_t rows = r.ReadInt32(), cols = r.ReadInt32();
  if (rows < 0 || cols < 0) throw EStreamReadError(kStreamReadErrorInteger);
  // The product is taken in 64 bits so it cannot overflow. Each cell needs at least 2 bytes, so
  // with 100 bytes left more than 50 cells are rejected before any cell is read.
  if (static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) > r.Remaining() / kMinCellInfoBytes)
    throw EStreamReadError();
  t.PlateType = version > 1 ? static_cast<TPlateType>(type) : (rows == 8 ? pt96 : pt384);
  TCellInfo scratch;
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j) {
      // Cells beyond 16 x 24 are read into scratch only to move the stream forward. A smaller
      // record, such as a version-1 8 x 12 one, fills the top-left cells and leaves the rest at
      // their defaults.
      if (i < kRows && j < kCols)
        t.Cell(i, j).LoadFromStream(r);
      else
        scratch.LoadFromStream(r);
    }
  // Nothing of this table changes until every cell has been read, so an exception leaves it
  // intact.
  Title = std::move(t.Title);
  PlateType = t.PlateType;
  DilutionFactor = t.DilutionFactor;
  DilutionNumber = t.DilutionNumber;
  Cells = std::move(t.Cells);
}

void TCellInfoTable::Save(const std::filesystem::path& file) const {
  TByteWriter w;
  SaveToStream(w);
  WriteFileAtomic(file, std::string_view(reinterpret_cast<const char*>(w.Bytes().data()), w.Size()));
}

bool TCellInfoTable::Load(const std::filesystem::path& file) {
  try {
    const std::string bytes = ReadFileBytes(file);
    TByteReader r(bytes);
    LoadFromStream(r);
  } catch (const std::exception&) {
    return false;
  }
  Title = Trim(Title);
  return true;
}

}  // namespace quorix
