/*
 * Acts on a plate window's core as a user would: selecting one well as a one-cell rectangle, and
 * saving edited legend text.
 */
#include "plate_actions.h"

#include "plate_analysis/gui/plate_window.h"
#include "plate_analysis/vare.h"

namespace quorix::test {

void ClickWell(TPlateWindow& window, int32_t col, int32_t row) {
  TVare& v = window.Vare();
  // Deselecting first makes that single well the whole selection SelectWell reports.
  v.Plate->DeselectAll();
  v.Plate->SelectRectangle({row, col}, {row, col});
  v.SelectWell();
}

void RenameA1(TVare& vare, const std::string& text) {
  vare.LegendTable->SetCell(1, 0, text);
  vare.SaveLegendTable(true);
}

}  // namespace quorix::test
