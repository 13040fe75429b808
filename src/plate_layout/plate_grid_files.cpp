// The plate grid's stream record and its files: disabled wells, standard wells, annotations.

#include <string>

#include "infra/atomic_file.h"
#include "infra/binary_stream.h"
#include "infra/text_utils.h"
#include "plate_layout/plate_grid.h"
#include "plate_layout/plate_text_files.h"

namespace quorix {

namespace {

// SaveToStream always writes this version; LoadFromStream accepts 1 up to it, and only versions
// above 1 carry the plate-type byte.
constexpr int32_t kGridVersion = 2;
constexpr int32_t kDisabledStreamVersion = 1;
constexpr int32_t kCellInfoFileVersion = 1;
// The shortest TCellInfo record: the older form with two absent lists.
constexpr size_t kMinCellInfoBytes = 2;

// Views the writer's bytes as characters without copying. The view lives only as long as the
// vector, which holds in SaveCellInfo because the writer outlives the call.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// The cell records follow in row-major order with no count. The reader rebuilds the same number of
// cells from the plate-type byte before it reads them.
void TPlateGrid::SaveToStream(TByteWriter& w) const {
  w.WriteInt32(kGridVersion);
  w.WriteUInt8(FPlateType);
  for (const auto& row : Wells)
    for (const auto& c : row) c->SaveToStream(w);
}

void TPlateGrid::LoadFromStream(TByteReader& r) {
  const int32_t version = r.ReadInt32();
  if (version < 1 || version > kGridVersion) throw EStreamReadError();
  if (version > 1) {
    const uint8_t type = r.ReadUInt8();
    // A type byte above pt384 is rejected before SetPlateType is called. SetPlateType frees and
    // rebuilds every cell, so the loop below reads into the new cells. A version-1 stream is read
    // into whatever cells the grid already has.
    if (type > pt384) throw EStreamReadError();
    SetPlateType(static_cast<TPlateType>(type));
  }
  for (auto& row : Wells)
    for (auto& c : row) c->LoadFromStream(r);
  Repaint();
}

// Standard picks which flag is written. Example: if only row 2, column 5 is not admin-enabled, the
// text is "V1\r\n2,5\r\n".
std::string TPlateGrid::DisabledText(bool standard) const {
  std::string text = "V1\r\n";
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < ColCount(); ++c) {
      const TGridCell& cell = *Wells[size_t(r)][size_t(c)];
      if (standard ? cell.Standard : !cell.GetAdminEnabled())
        text += std::to_string(r) + "," + std::to_string(c) + "\r\n";
    }
  return text;
}

void TPlateGrid::SaveDisabled(const std::filesystem::path& file) const {
  WriteFileAtomic(file, DisabledText(false));
}

void TPlateGrid::SaveStandard(const std::filesystem::path& file) const {
  WriteFileAtomic(file, DisabledText(true));
}

TCellList TPlateGrid::ParseWellList(std::string_view bytes) const {
  TCellList list;
  const auto lines = SplitTextLines(bytes);
  // The first line is the version line ("V1"); a file without it loses its first well.
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto fields = Split(lines[i], ',');
    if (fields.size() != 2) continue;
    const auto row = ParseInt32(TrimView(fields[0])), col = ParseInt32(TrimView(fields[1]));
    // Cell gives nullptr outside the grid, so every listed position is a real cell. LoadDisabled
    // and LoadStandard rely on this when they dereference Cell without a check.
    if (!row || !col || !Cell(*row, *col)) continue;
    list.Add(*row, *col);
  }
  return list;
}

TCellList TPlateGrid::LoadDisabledF(const std::filesystem::path& file) const {
  const auto bytes = ReadOptionalFile(file);
  return bytes ? ParseWellList(*bytes) : TCellList{};
}

void TPlateGrid::LoadDisabled(const std::filesystem::path& file) {
  const TCellList list = LoadDisabledF(file);
  for (const auto& p : list.Items()) Cell(p.row, p.col)->SetAdminEnabled(false);
}

void TPlateGrid::LoadStandard(const std::filesystem::path& file) {
  const auto bytes = ReadOptionalFile(file);
  // A missing file returns before the flags are cleared, so the existing Standard marks survive.
  // Only a readable file replaces them.
  if (!bytes) return;
  for (auto& row : Wells)
    for (auto& c : row) c->Standard = false;
  const TCellList list = ParseWellList(*bytes);
  for (const auto& p : list.Items()) Cell(p.row, p.col)->Standard = true;
}

void TPlateGrid::SaveDisabledToStream(TByteWriter& w) const {
  w.WriteInt32(kDisabledStreamVersion);
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < ColCount(); ++c)
      if (!Wells[size_t(r)][size_t(c)]->GetAdminEnabled()) {
        w.WriteInt32(r);
        w.WriteInt32(c);
      }
  w.WriteInt32(-1);
}

void TPlateGrid::LoadDisabledFromStream(TByteReader& r) {
  // The version is read but not checked.
  r.ReadInt32();   // version
  TCellList list;  // applied only when the list reads to its end mark
  for (;;) {
    const int32_t row = r.ReadInt32();
    if (row < 0) break;
    // The column is read even for positions outside the grid, so the stream stays aligned on
    // row/column pairs.
    const int32_t col = r.ReadInt32();
    if (Cell(row, col)) list.Add(row, col);
  }
  for (const auto& p : list.Items()) Cell(p.row, p.col)->SetAdminEnabled(false);
}

void TPlateGrid::SaveCellInfo(const std::filesystem::path& file) const {
  TByteWriter w;
  w.WriteInt32(kCellInfoFileVersion);
  // The sizes are written so that a grid of another size can still walk and skip the records.
  w.WriteInt32(RowCount());
  w.WriteInt32(ColCount());
  for (const auto& row : Wells)
    for (const auto& c : row) c->CellInfo->SaveToStream(w);
  WriteFileAtomic(file, AsText(w.Bytes()));
}

void TPlateGrid::LoadCellInfoFromBytes(std::string_view bytes) {
  TByteReader r(bytes);
  r.ReadInt32();  // version
  const int32_t rows = r.ReadInt32(), cols = r.ReadInt32();
  if (rows < 0 || cols < 0) throw EStreamReadError(kStreamReadErrorInteger);
  // Each record takes at least kMinCellInfoBytes, so counts that cannot fit in the remaining bytes
  // are rejected before the loop. The product is taken in 64 bits so it cannot overflow. Example:
  // 16 × 24 needs at least 768 bytes after the header.
  if (static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) > r.Remaining() / kMinCellInfoBytes)
    throw EStreamReadError();
  // The file's records in its own row-major order: those inside the grid go to their cells,
  // the others are read and dropped. Nothing changes unless every record reads.
  std::vector<std::pair<TGridCell*, TCellInfo>> read;
  TCellInfo scratch;
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j) {
      // A 16 × 24 file loaded into an 8 × 12 grid sends every record with i ≥ 8 or j ≥ 12 into
      // scratch.
      TGridCell* cell = Cell(i, j);
      if (!cell) {
        scratch.LoadFromStream(r);
        continue;
      }
      // The record is built from the cell's current Position before its bytes are read.
      TCellInfo info(cell->CellInfo->Position);
      info.LoadFromStream(r);
      read.emplace_back(cell, std::move(info));
    }
  // The records are committed only here, after every one has read.
  for (auto& [cell, info] : read) *cell->CellInfo = std::move(info);
}

bool TPlateGrid::LoadCellInfo(const std::filesystem::path& file) {
  const auto bytes = ReadOptionalFile(file);
  if (!bytes) return false;
  LoadCellInfoFromBytes(*bytes);
  // If LoadCellInfoFromBytes throws, this repaint and the true result are never reached.
  Repaint();
  return true;
}

void TPlateGrid::AssignCellInfo(TCellInfoTable& table) const {
  // The loop is bounded by both the grid and the table. Positions outside either are left
  // untouched.
  for (int32_t r = 0; r < std::min(RowCount(), TCellInfoTable::kRows); ++r)
    for (int32_t c = 0; c < std::min(ColCount(), TCellInfoTable::kCols); ++c)
      table.Cell(r, c).Assign(*Wells[size_t(r)][size_t(c)]->CellInfo, true);
}

void TPlateGrid::FromCellInfo(const TCellInfoTable& table) {
  for (int32_t r = 0; r < std::min(RowCount(), TCellInfoTable::kRows); ++r)
    for (int32_t c = 0; c < std::min(ColCount(), TCellInfoTable::kCols); ++c)
      Wells[size_t(r)][size_t(c)]->CellInfo->Assign(table.Cell(r, c), true);
}

}  // namespace quorix
