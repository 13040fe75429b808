#pragma once
// What the help callout of a control shows and where it goes. The windows only measure text and
// move the popup; the decisions are made here.

#include <optional>
#include <string>
#include <vector>

#include "help/help_data.h"

namespace quorix {

// The program-wide switches: "?" shows every text, "EditHelp" lets the user write them.
struct THelpSwitches {
  bool ShowAllHelp = false;
  bool HelpEditMode = false;
};

struct THelpPopupText {
  std::vector<std::string> Lines;  // what the callout writes
  std::vector<std::string> Value;  // the record's own lines (what the editor starts with)
  bool AlwaysShow = false;         // the record's Show flag
};

// The callout of (window, control) when the mouse enters it, or nothing. Outside edit mode only a
// record with lines shows, and only when it is marked Show or "?" is on; in edit mode every control
// shows, one without text as "No help for "<control>"".
std::optional<THelpPopupText> HelpPopupText(const THelpData& data, const std::string& window,
                                            const std::string& control, const THelpSwitches& switches);

struct THelpRect {
  int X = 0, Y = 0, W = 0, H = 0;
  int Right() const { return X + W; }
  int Bottom() const { return Y + H; }
};

enum THelpArrow { haNone, haTop, haBottom };

struct THelpPlacement {
  THelpRect Popup;  // the whole popup window, arrow included, in screen coordinates
  THelpArrow Arrow = haNone;
  int ArrowX = 0;  // where the arrow's tip lies, from the popup's left edge
};

inline constexpr int kHelpArrowLength = 16;
inline constexpr int kHelpMouseSquare = 16;

// Text area of the callout: the widest line + 16 wide, (lines + 1) line heights high.
THelpRect HelpPopupTextSize(int widestLine, int lineHeight, int lineCount);

// In edit mode the popup sits on the control without an arrow: below it when the control is the
// "EditHelp" box itself, centred on it otherwise. Otherwise it is placed against a 16 x 16 square
// around the mouse: above it (arrow at the bottom) when the mouse is below the middle of the work
// area, below it (arrow at the top) otherwise. The popup is kept inside the work area sideways.
THelpPlacement PlaceHelpPopup(const THelpRect& textSize, const THelpRect& control, int mouseX, int mouseY,
                              const THelpRect& workArea, bool editMode, bool isEditTarget);

}  // namespace quorix
