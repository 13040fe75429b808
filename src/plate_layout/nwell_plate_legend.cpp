// The N-well plate's legend table: its text file, its stream record and the selection lists.

#include <cmath>
#include <string>

#include "infra/atomic_file.h"
#include "infra/binary_stream.h"
#include "infra/text_utils.h"
#include "plate_layout/nwell_plate.h"
#include "plate_layout/pcre_pattern.h"
#include "plate_layout/plate_text_files.h"

namespace quorix {

namespace {

// Version written at the head of the stream record; ConFromStream reads it but does not check it.
constexpr int32_t kConStreamVersion = 1;

}  // namespace

// Column 0 holds the row letters, so only columns 1 on are written. The factor and number come
// through GetDilutionFactorAndNumber rather than straight from the fields.
std::string TNWellPlate::ConText() const {
  if (!ConTable) return {};
  float factor;
  int32_t number;
  GetDilutionFactorAndNumber(factor, number);
  // The "V2" line makes LoadConText read the next line as factor and number; factor 2 and number
  // 14 give the line " 2.00000000000000E+0000,14".
  std::string text = "V2\r\n" + FormatReal23(factor) + "," + std::to_string(number) + "\r\n";
  for (int32_t r = 0; r < ConTable->RowCount(); ++r) {
    for (int32_t c = 1; c < ConTable->ColCount(); ++c) {
      // Commas go only between cells, so a 13-column table writes 12 cells and 11 commas per row.
      if (c > 1) text += ',';
      text += ConTable->GetCell(c, r);
    }
    text += "\r\n";
  }
  return text;
}

void TNWellPlate::SaveCon(const std::filesystem::path& fname) const {
  // Without a table no file is written, so an existing file stays as it was.
  if (ConTable) WriteFileAtomic(fname, ConText());
}

void TNWellPlate::LoadCon(const std::filesystem::path& fname) {
  if (const auto bytes = ReadOptionalFile(fname)) LoadConText(*bytes);
}

void TNWellPlate::LoadConText(std::string_view bytes) {
  static const TPcrePattern versionLine("[V]{1}[0-9]+");
  const auto lines = SplitTextLines(bytes);
  size_t next = 0;
  if (!lines.empty()) {
    if (const auto m = versionLine.Find(lines[0])) {
      next = 1;
      const int32_t version =
          ParseInt32(std::string_view(lines[0]).substr(m->start + 1, m->length - 1)).value_or(0);
      if (version > 0 && next < lines.size()) {
        const auto fields = Split(lines[next++], ',');
        // A missing or unparsable field, or a non-finite factor, falls back to 2.0 and 14.
        float factor = fields.empty() ? kDefaultDilutionFactor
                                      : static_cast<float>(DoubleOr(fields[0], kDefaultDilutionFactor));
        if (!std::isfinite(factor)) factor = kDefaultDilutionFactor;
        const int32_t number =
            fields.size() < 2 ? kDefaultDilutionNumber : IntOr(fields[1], kDefaultDilutionNumber);
        SetDilution(factor, number);
      }
    }
  }
  // Data line k fills plate row k. Lines past the last row and fields past the last column are
  // ignored. Wells without a field keep their brief line.
  for (int32_t r = 0; r < RowCount() && next < lines.size(); ++r, ++next) {
    const auto fields = Split(lines[next], ',');
    const size_t n = std::min(fields.size(), static_cast<size_t>(ColCount()));
    for (size_t c = 0; c < n; ++c) Well(r, static_cast<int32_t>(c))->CellInfo->SetBrief(0, fields[c]);
  }
  // Without a table only the wells' brief lines change; concentrations and ConcentrationLoaded
  // stay as they were.
  if (ConTable) {
    // The table is refilled before SetConcentrations, which reads the texts back from the table
    // into the wells.
    RefillTable();
    ConcentrationLoaded = true;
    SetConcentrations();
    ConTable->Changed();
  }
}

void TNWellPlate::ConToStream(TByteWriter& w) const {
  w.WriteInt32(kConStreamVersion);
  w.WriteBool(ConTable != nullptr);
  if (!ConTable) return;
  float factor;
  int32_t number;
  GetDilutionFactorAndNumber(factor, number);
  w.WriteSingle(factor);
  w.WriteInt32(number);
  // The counts include column 0, whose cells are not written, so rows × (columns − 1) strings
  // follow; 8 rows by 13 columns give 96 strings.
  w.WriteInt32(ConTable->RowCount());
  w.WriteInt32(ConTable->ColCount());
  for (int32_t r = 0; r < ConTable->RowCount(); ++r)
    for (int32_t c = 1; c < ConTable->ColCount(); ++c) w.WriteString(ConTable->GetCell(c, r));
}

void TNWellPlate::ConFromStream(TByteReader& r) {
  r.ReadInt32();  // version
  if (!r.ReadBool()) return;
  const float factor = r.ReadSingle();
  const int32_t number = r.ReadInt32();
  const int32_t rows = r.ReadInt32(), cols = r.ReadInt32();
  if (rows < 0 || cols < 0) throw EStreamReadError(kStreamReadErrorInteger);
  // Every string takes at least its 4-byte count, so the record cannot claim more cells than
  // the stream holds; a table without cells does not grow the grid.
  const uint64_t cells = uint64_t(rows) * uint64_t(cols > 0 ? cols - 1 : 0);
  if (cells > r.Remaining() / 4) throw EStreamReadError();
  // All strings are read before the table is touched, so a read that throws leaves the table as it
  // was.
  std::vector<std::string> texts;
  texts.reserve(size_t(cells));
  for (uint64_t i = 0; i < cells; ++i) texts.push_back(r.ReadString());
  // The strings are still read without a table, so the reader ends after the record.
  if (!ConTable) return;
  // The table only grows. ClearFrom(1) then blanks any older cells that the record does not cover.
  if (cells > 0)
    ConTable->SetSize(std::max(ConTable->ColCount(), cols), std::max(ConTable->RowCount(), rows));
  ConTable->ClearFrom(1);
  size_t k = 0;
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t c = 1; c < cols; ++c) ConTable->SetCell(c, row, texts[k++]);
  ConcentrationLoaded = true;
  // The dilution is set after the table is filled and before SetConcentrations.
  SetDilution(factor, number);
  SetConcentrations();
  ConTable->Changed();
}

std::vector<TWellPoint> TNWellPlate::SelectedWellArray() const {
  std::vector<TWellPoint> list;
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < ColCount(); ++c)
      if (Cell(r, c)->GetSelected()) list.push_back({c, r});
  return list;
}

std::vector<std::string> TNWellPlate::SelectedWellNames() const {
  std::vector<std::string> names;
  // WellName takes the column first, which is the point's x.
  for (const auto& p : SelectedWellArray()) names.push_back(WellName(p.x, p.y));
  return names;
}

}  // namespace quorix
