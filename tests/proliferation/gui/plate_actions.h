#pragma once
// What a user does in a plate window, for the view's tests: kept apart because the main-window
// core's headers and the chart's cannot meet in one file.

#include <cstdint>
#include <string>

namespace quorix {
class TPlateWindow;
class TVare;
}  // namespace quorix

namespace quorix::test {

// Selects one well in the window's plate map as a click does (the selection reaches the browser
// through the event loop).
void ClickWell(TPlateWindow& window, int32_t col, int32_t row);
// The legend text of A1 changed and saved, as the legend page does (a core call for a worker).
void RenameA1(TVare& vare, const std::string& text);

}  // namespace quorix::test
