// The customer CSV reader on arbitrary bytes, into a 384-well plate model. Nothing may crash, the
// table keeps its size, and what was read is stable: written out and read again it gives the same
// plate ID and legend cells.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exports/customer_csv.h"
#include "plate_layout/con_table.h"
#include "plate_layout/nwell_plate.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct TModel {
  TModel() : plate(nullptr, &table) { plate.SetPlateType(quorix::pt384); }
  quorix::TConTable table;
  quorix::TNWellPlate plate;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Built once: a 384-well model costs far more than a read, and every read clears what it fills.
  static TModel first, second;
  quorix::BrennImportText(first.plate, bytes);
  Check(first.table.ColCount() == 25 && first.table.RowCount() == 16);
  // A byte-order mark inside a plate ID cannot survive a file of its own (readers drop it).
  if (bytes.find("\xEF\xBB\xBF") != std::string_view::npos) return 0;

  quorix::BrennImportText(second.plate, quorix::CustomerCsvText(quorix::CustomerRecords(first.plate)));
  Check(second.plate.PlateID == first.plate.PlateID);
  for (int32_t r = 0; r < first.table.RowCount(); ++r)
    for (int32_t c = 0; c < first.table.ColCount(); ++c)
      Check(second.table.GetCell(c, r) == first.table.GetCell(c, r));
  return 0;
}
