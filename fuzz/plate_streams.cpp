// The plate model's readers on arbitrary bytes: the plate stream (grid of wells), the annotation
// table and record, the legend table in a stream and as text, the disabled wells in a stream, the
// annotation file and the disabled- and standard-wells files. The first byte picks the reader, the
// rest is the input. Nothing may crash or allocate beyond the input, and what a binary reader
// accepts must write back to a record that reads to itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "plate_layout/cell_info.h"
#include "plate_layout/nwell_plate.h"

namespace {

using quorix::TByteReader;
using quorix::TByteWriter;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Saving what was read, reading that and saving again gives the same bytes.
template <typename T, typename Make>
void Stable(const T& loaded, Make make) {
  TByteWriter first;
  loaded.SaveToStream(first);
  auto again = make();
  TByteReader r(first.Bytes());
  again->LoadFromStream(r);
  Check(r.AtEnd());
  TByteWriter second;
  again->SaveToStream(second);
  Check(second.Bytes() == first.Bytes());
}

void PlateStream(std::string_view bytes) {
  quorix::TNWellPlate plate;
  TByteReader r(bytes);
  try {
    plate.LoadFromStream(r);
  } catch (const quorix::EStreamReadError&) {
    return;
  }
  Check(plate.RowCount() == 0 || plate.RowCount() == 8 || plate.RowCount() == 16);
  Stable(plate, [] { return std::make_unique<quorix::TNWellPlate>(); });
}

void CellInfoTable(std::string_view bytes) {
  quorix::TCellInfoTable t;
  TByteReader r(bytes);
  try {
    t.LoadFromStream(r);
  } catch (const quorix::EStreamReadError&) {
    return;
  }
  Check(t.Cells.size() == 16 && t.Cells[15].size() == 24);
  Stable(t, [] { return std::make_unique<quorix::TCellInfoTable>(); });
}

void CellInfo(std::string_view bytes) {
  quorix::TCellInfo c;
  TByteReader r(bytes);
  try {
    c.LoadFromStream(r);
  } catch (const quorix::EStreamReadError&) {
    return;
  }
  Check(!c.HasBriefs() || c.Briefs().size() <= bytes.size());
  Stable(c, [] { return std::make_unique<quorix::TCellInfo>(); });
}

void LegendStream(std::string_view bytes) {
  quorix::TConTable table;
  quorix::TNWellPlate plate(nullptr, &table);
  plate.SetPlateType(quorix::pt96);
  TByteReader r(bytes);
  try {
    plate.ConFromStream(r);
  } catch (const quorix::EStreamReadError&) {
    Check(table.RowCount() == 8 && table.ColCount() == 13);  // a failed read changes nothing
    return;
  }
  Check(static_cast<size_t>(table.RowCount()) <= 8 + bytes.size() / 4);  // every cell costs 4 bytes
  Check(static_cast<size_t>(table.ColCount()) <= 13 + bytes.size() / 4);
  TByteWriter w;
  plate.ConToStream(w);
  quorix::TConTable table2;
  quorix::TNWellPlate back(nullptr, &table2);
  back.SetPlateType(quorix::pt96);
  TByteReader rb(w.Bytes());
  back.ConFromStream(rb);
  Check(rb.AtEnd());
  for (int32_t row = 0; row < table.RowCount(); ++row)
    for (int32_t col = 1; col < table.ColCount(); ++col)
      Check(table2.GetCell(col, row) == table.GetCell(col, row));
}

void DisabledStream(std::string_view bytes) {
  quorix::TPlateGrid grid;
  grid.SetPlateType(quorix::pt384);
  TByteReader r(bytes);
  try {
    grid.LoadDisabledFromStream(r);
  } catch (const quorix::EStreamReadError&) {
    for (auto* c : grid.Enumerate()) Check(c->GetAdminEnabled());
  }
}

void AnnotationFile(std::string_view bytes) {
  quorix::TPlateGrid grid;
  grid.SetPlateType(bytes.size() % 2 ? quorix::pt96 : quorix::pt384);
  try {
    grid.LoadCellInfoFromBytes(bytes);
  } catch (const quorix::EStreamReadError&) {
    for (auto* c : grid.Enumerate()) Check(!c->CellInfo->HasBriefs() && !c->CellInfo->HasMemo());
  }
}

void WellListFile(std::string_view bytes) {
  quorix::TPlateGrid grid;
  grid.SetPlateType(quorix::pt96);
  const auto list = grid.ParseWellList(bytes);
  for (const auto& p : list.Items()) Check(p.row >= 0 && p.row < 8 && p.col >= 0 && p.col < 12);
}

void LegendText(std::string_view bytes) {
  quorix::TConTable table;
  quorix::TNWellPlate plate(nullptr, &table);
  plate.SetPlateType(quorix::pt384);
  plate.LoadConText(bytes);
  Check(table.RowCount() == 16 && table.ColCount() == 25);
  // The text written back reads to the same table when no cell holds a comma or a line break.
  for (int32_t row = 0; row < 16; ++row)
    for (int32_t col = 1; col < 25; ++col)
      if (table.GetCell(col, row).find_first_of(",\r\n") != std::string::npos) return;
  quorix::TConTable table2;
  quorix::TNWellPlate back(nullptr, &table2);
  back.SetPlateType(quorix::pt384);
  back.LoadConText(plate.ConText());
  for (int32_t row = 0; row < 16; ++row)
    for (int32_t col = 1; col < 25; ++col) Check(table2.GetCell(col, row) == table.GetCell(col, row));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 8) {
    case 0:
      PlateStream(bytes);
      break;
    case 1:
      CellInfoTable(bytes);
      break;
    case 2:
      CellInfo(bytes);
      break;
    case 3:
      LegendStream(bytes);
      break;
    case 4:
      DisabledStream(bytes);
      break;
    case 5:
      AnnotationFile(bytes);
      break;
    case 6:
      WellListFile(bytes);
      break;
    default:
      LegendText(bytes);
      break;
  }
  quorix::TErrorList::TakeAll();
  return 0;
}
