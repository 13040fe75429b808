/*
 * Decides the text and position of a control's help callout without touching any window.
 * HelpPopupText filters a help record by the two switches, HelpPopupTextSize turns measured text
 * into a box, and PlaceHelpPopup puts that box against the control or the mouse and clamps it into
 * the work area.
 */
#include "help/context_help.h"

#include <algorithm>

namespace quorix {

std::optional<THelpPopupText> HelpPopupText(const THelpData& data, const std::string& window,
                                            const std::string& control, const THelpSwitches& switches) {
  THelpPopupText text;
  // Without a record, Value stays empty and AlwaysShow false.
  if (const THelpRecord* record = data.FindHelpRecord(window, control)) {
    text.Value = record->Value;
    text.AlwaysShow = record->Show;
  }
  if (!switches.HelpEditMode) {
    if (text.Value.empty()) return std::nullopt;
    if (!switches.ShowAllHelp && !text.AlwaysShow) return std::nullopt;
  }
  text.Lines = text.Value;
  // An empty Value only gets here in edit mode.
  if (text.Lines.empty()) text.Lines.push_back("No help for \"" + control + "\"");
  return text;
}

THelpRect HelpPopupTextSize(int widestLine, int lineHeight, int lineCount) {
  return THelpRect{0, 0, widestLine + 16, lineHeight * (lineCount + 1)};
}

THelpPlacement PlaceHelpPopup(const THelpRect& textSize, const THelpRect& control, int mouseX, int mouseY,
                              const THelpRect& workArea, bool editMode, bool isEditTarget) {
  THelpPlacement p;
  p.Popup.W = textSize.W;
  p.Popup.H = textSize.H;
  if (editMode) {
    if (isEditTarget) {
      p.Popup.X = control.X;
      p.Popup.Y = control.Bottom();
    } else {
      p.Popup.X = control.X + (control.W - p.Popup.W) / 2;
      p.Popup.Y = control.Y + (control.H - p.Popup.H) / 2;
    }
  } else {
    const int half = kHelpMouseSquare / 2;
    // The height includes the arrow, so Popup is the whole window.
    p.Popup.H += kHelpArrowLength;
    if (mouseY > workArea.Y + workArea.H / 2) {
      p.Arrow = haBottom;
      p.Popup.Y = mouseY - half - p.Popup.H;
    } else {
      p.Arrow = haTop;
      p.Popup.Y = mouseY + half;
    }
    // The arrow starts a little in from the popup's left edge, pointing at the mouse.
    p.Popup.X = mouseX - kHelpArrowLength;
  }
  // Sideways inside the work area (the left edge wins when the popup is wider than the area).
  p.Popup.X = std::max(workArea.X, std::min(p.Popup.X, workArea.Right() - p.Popup.W));
  // Only edit mode is clamped vertically; a mouse-placed popup keeps its side of the mouse.
  if (editMode) p.Popup.Y = std::max(workArea.Y, std::min(p.Popup.Y, workArea.Bottom() - p.Popup.H));
  if (p.Arrow != haNone)
    p.ArrowX = std::clamp(mouseX - p.Popup.X, kHelpArrowLength / 2,
                          std::max(kHelpArrowLength / 2, p.Popup.W - kHelpArrowLength / 2));
  return p;
}

}  // namespace quorix
