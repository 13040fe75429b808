/*
 * Implements the wells of a loaded plate. TVial holds one well's event range, names and keyword
 * store. TVialList owns the vials in a row-by-column TVialMatrix built by SetSize and reads the
 * plate information table into it. TPVialList orders borrowed pointers to those vials for exports.
 * A vial counts as a well with data only when Count > 0; GetWell, NonEmpty, Count, WellNames and
 * WellByName all apply that test, so a vial without events behaves like an empty position. SetSize
 * must run before LoadFromCSVText, since rows outside the current size are skipped, and it
 * destroys every vial a TPVialList may still point to.
 */
#include "plate_layout/vial_list.h"

#include <algorithm>

#include "infra/csv_text.h"
#include "infra/error_list.h"
#include "infra/text_utils.h"
#include "plate_layout/plate_text_files.h"

namespace quorix {

// ---- TVial ---------------------------------------------------------------------------------------

std::string TVial::FileName() const { return std::filesystem::path(rname).stem().string(); }

std::string TVial::SingelStain() const { return Text ? Text->Get_SINGLESTAIN() : std::string(); }

std::string TVial::Cells() const { return Text ? Text->Get_CELLS() : std::string(); }

// Every field is copied by hand because TVial's copy constructor is deleted. The keyword store is
// cloned so the copy owns its own Text, and a vial without Text gives a copy without Text.
std::unique_ptr<TVial> TVial::Clone() const {
  auto v = std::make_unique<TVial>();
  v->Row = Row;
  v->Col = Col;
  v->Legend = Legend;
  v->AnalyteName = AnalyteName;
  v->StainName = StainName;
  v->Offset = Offset;
  v->Count = Count;
  v->Drug = Drug;
  v->Concentration = Concentration;
  v->_Type = _Type;
  v->rname = rname;
  v->fname = fname;
  v->UnmixingData = UnmixingData;
  if (Text) v->Text = Text->Clone();
  return v;
}

// RowCol.x goes to Col and RowCol.y to Row; e.g. {x = 3, y = 1} places the well at row 1 (B),
// column 3 (the fourth).
void TVial::SetOffsetCount(int32_t aOffset, int32_t aCount, TWellPoint RowCol) {
  Offset = aOffset;
  Count = aCount;
  Col = RowCol.x;
  Row = RowCol.y;
}

// ---- TVialMatrix ---------------------------------------------------------------------------------

TVialMatrix::TVialMatrix(int32_t rows, int32_t cols, bool withVials)
    : fRows(std::max(0, rows)), fCols(std::max(0, cols)) {
  // Negative sizes are already clamped to 0, so the loops may run zero times. With withVials false
  // every cell stays a null unique_ptr, which At returns as nullptr.
  fMat.resize(static_cast<size_t>(fRows));
  for (int32_t r = 0; r < fRows; ++r) {
    auto& row = fMat[static_cast<size_t>(r)];
    row.resize(static_cast<size_t>(fCols));
    if (!withVials) continue;
    for (int32_t c = 0; c < fCols; ++c) {
      row[static_cast<size_t>(c)] = std::make_unique<TVial>();
      row[static_cast<size_t>(c)]->Row = r;
      row[static_cast<size_t>(c)]->Col = c;
    }
  }
}

// ---- TVialList -----------------------------------------------------------------------------------

TVialList::TVialList() {
  // Dummy is what GetWell hands out for positions outside the plate or without events. Its Count
  // of 0 keeps it out of NonEmpty and makes TPVialList::Sort put it last.
  Dummy.rname = "Empty";
  Dummy.fname = "Empty";
  Dummy.Count = 0;
}

void TVialList::SetSize(int32_t aWidth, int32_t aHeight) {
  fWidth = std::max(0, aWidth);
  fHeight = std::max(0, aHeight);
  // Replaces the whole matrix, destroying every existing vial and any pointer to it. The matrix
  // constructor takes rows first, hence fHeight before fWidth.
  Vials = TVialMatrix(fHeight, fWidth, true);
}

TVial* TVialList::At(int32_t row, int32_t col) {
  if (row < 0 || col < 0 || row >= Vials.fRows || col >= Vials.fCols) return nullptr;
  return Vials.fMat[static_cast<size_t>(row)][static_cast<size_t>(col)].get();
}

const TVial* TVialList::At(int32_t row, int32_t col) const {
  // Delegates to the mutable lookup so both overloads share one bounds check; the result is only
  // read.
  return const_cast<TVialList*>(this)->At(row, col);
}

TVial& TVialList::GetWell(int32_t row, int32_t col) {
  TVial* v = At(row, col);
  // A vial with Count 0 or below counts as empty and yields Dummy, so callers always get a
  // reference and never null.
  return (v != nullptr && v->Count > 0) ? *v : Dummy;
}

const TVial& TVialList::GetWell(int32_t row, int32_t col) const {
  return const_cast<TVialList*>(this)->GetWell(row, col);
}

void TVialList::SetWell(int32_t row, int32_t col, std::unique_ptr<TVial> vial) {
  // The vial replaces whatever occupied the cell, and a null vial empties it. At an out-of-range
  // position the passed vial is destroyed with the parameter.
  if (row < 0 || col < 0 || row >= Vials.fRows || col >= Vials.fCols) return;
  Vials.fMat[static_cast<size_t>(row)][static_cast<size_t>(col)] = std::move(vial);
}

std::string TVialList::FileName(int32_t row, int32_t col) const {
  const TVial* v = At(row, col);
  return v ? v->rname : std::string();
}

const TVial* TVialList::WellByName(std::string_view wname) const {
  // Compares the stem of rname (no folder, no extension) without regard to case, in NonEmpty's
  // row-major order, so the first match wins.
  for (const TVial* v : NonEmpty())
    if (SameText(v->FileName(), wname)) return v;
  return nullptr;
}

std::vector<std::string> TVialList::WellNames() const {
  std::vector<std::string> names;
  // Names come from each vial's own Row and Col fields, not from its matrix position; e.g. Row 1,
  // Col 11 gives "B12".
  for (const TVial* v : NonEmpty()) names.push_back(WellName(v->Row, v->Col));
  return names;
}

// Counts only vials with events, by building the NonEmpty list and taking its size.
int32_t TVialList::Count() const { return static_cast<int32_t>(NonEmpty().size()); }

std::vector<TVial*> TVialList::NonEmpty() {
  std::vector<TVial*> r;
  for (int32_t row = 0; row < Vials.fRows; ++row)
    for (int32_t col = 0; col < Vials.fCols; ++col)
      if (TVial* v = At(row, col); v != nullptr && v->Count > 0) r.push_back(v);
  return r;
}

std::vector<const TVial*> TVialList::NonEmpty() const {
  std::vector<const TVial*> r;
  for (TVial* v : const_cast<TVialList*>(this)->NonEmpty()) r.push_back(v);
  return r;
}

void TVialList::LoadFromCSV(const std::filesystem::path& fname) {
  // A missing or unreadable file leaves the list unchanged.
  if (const auto bytes = ReadOptionalFile(fname)) LoadFromCSVText(*bytes);
}

// Each line needs at least eight comma fields. Field 4 is the well name and field 7 the
// concentration; fields 3, 6, 4 and 7 are kept in Text in that order. Short lines, lines naming no
// well and lines outside the current size are skipped silently, while a bad concentration stops
// the whole read.
void TVialList::LoadFromCSVText(std::string_view bytes) {
  const std::vector<std::string> lines = SplitTextLines(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> f = SplitCsvFields(lines[i]);
    if (f.size() < 8) continue;
    int32_t row = 0, col = 0;
    // e.g. "C05" parses to row 2, column 4, and is kept only when fHeight > 2 and fWidth > 4.
    if (!ParseWellName(f[4], row, col) || row < 0 || col < 0 || row >= fHeight || col >= fWidth) continue;
    const auto concentration = ParseDouble(TrimView(f[7]));
    if (!concentration) {
      // The rest of the table is not trusted; what was read so far stays.
      ReportWarning(std::string(kPlateInfoFile) + " line " + std::to_string(i + 1) + ": '" + Trim(f[7]) +
                    "' is not a valid floating point value; the rest of the table is ignored");
      return;
    }
    // The text row is stored even when the cell holds no vial; the concentration goes only to a
    // vial that exists there.
    Text.push_back({f[3], f[6], f[4], f[7]});
    if (TVial* v = At(row, col)) v->Concentration = *concentration;
  }
}

// Starts from a matrix of null cells and clones only cells that hold a vial, so empty cells stay
// null as in the source. Dummy is set up by the new list's constructor rather than copied.
std::unique_ptr<TVialList> TVialList::Clone() const {
  auto r = std::make_unique<TVialList>();
  r->fWidth = fWidth;
  r->fHeight = fHeight;
  r->Text = Text;
  r->Vials = TVialMatrix(Vials.fRows, Vials.fCols, false);
  for (int32_t row = 0; row < Vials.fRows; ++row)
    for (int32_t col = 0; col < Vials.fCols; ++col)
      if (const TVial* v = At(row, col)) r->SetWell(row, col, v->Clone());
  return r;
}

// ---- TPVialList ----------------------------------------------------------------------------------

void TPVialList::AddList(TVialList& vlist) {
  // Goes through GetWell, so each empty or out-of-range position adds a pointer to vlist.Dummy;
  // e.g. a 2 x 3 list with two wells with events adds six pointers, four of them to the same
  // Dummy.
  for (int32_t row = 0; row < vlist.Height(); ++row)
    for (int32_t col = 0; col < vlist.Width(); ++col) items_.push_back(&vlist.GetWell(row, col));
  Sort();
}

int32_t TPVialList::AddSorted(TVial* pv) {
  items_.push_back(pv);
  Sort();
  // find returns the first equal pointer, so when pv was already listed this is the index of its
  // first occurrence after sorting.
  const auto it = std::find(items_.begin(), items_.end(), pv);
  return static_cast<int32_t>(it - items_.begin());
}

void TPVialList::Sort() {
  // Vials with events come first, ordered by Offset. All vials without events compare equal and
  // keep their insertion order at the end, because stable_sort preserves ties; e.g. offsets 500,
  // 0, Dummy, 200 become 0, 200, 500, Dummy.
  std::stable_sort(items_.begin(), items_.end(), [](const TVial* a, const TVial* b) {
    const bool ea = a->Count > 0, eb = b->Count > 0;
    if (ea != eb) return ea;
    return ea && a->Offset < b->Offset;
  });
}

// Walks the list in its current order, so Sort must come first for the new offsets to follow the
// plate's event order. A negative Offset starts at 0, and the range end is computed in 64 bits and
// clipped to Mask's length; e.g. Offset 10, Count 5 and a Mask of size 12 test events 10 and 11
// only.
void TPVialList::ApplyMask(const std::vector<bool>& Mask) {
  int32_t running = 0;
  for (TVial* v : items_) {
    int32_t n = 0;
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(v->Offset) + std::max(0, v->Count),
                                          static_cast<int64_t>(Mask.size()));
    for (int64_t e = std::max(0, v->Offset); e < end; ++e)
      if (Mask[static_cast<size_t>(e)]) ++n;
    v->Count = n;
    v->Offset = running;
    running += n;
  }
}

}  // namespace quorix
