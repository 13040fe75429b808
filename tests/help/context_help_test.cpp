// What a control's callout shows under the "?" and "EditHelp" switches, and where it is placed.

#include <gtest/gtest.h>

#include <optional>

#include "help/context_help.h"

namespace quorix {
namespace {

TEST(HelpPopupText, FollowsTheRecordAndTheSwitches) {
  // Records are added in memory; the fourth argument is the flag that lets a record show with both
  // switches off, as the first case shows.
  THelpData data("unused.xml");
  data.AddHelp("Main", "Shown", {"always here"}, true);
  data.AddHelp("Main", "Hidden", {"only with ?"}, false);
  data.AddHelp("Main", "Empty", {}, true);
  const std::string none = "-";
  struct Case {
    std::string control;
    bool showAll, editMode;
    std::string firstLine;  // "-": nothing shows
  };
  // With no switch only the Show record appears; '?' adds hidden records but still nothing for
  // missing or empty ones; edit mode gives a placeholder for those two and the record's own line
  // otherwise.
  const std::vector<Case> cases = {
      {"Shown", false, false, "always here"},
      {"Hidden", false, false, none},
      {"Hidden", true, false, "only with ?"},
      {"Missing", true, false, none},
      {"Empty", true, false, none},
      {"Missing", false, true, "No help for \"Missing\""},
      {"Empty", false, true, "No help for \"Empty\""},
      {"Hidden", false, true, "only with ?"},
  };
  for (const Case& c : cases) {
    const auto text = HelpPopupText(data, "Main", c.control, THelpSwitches{c.showAll, c.editMode});
    const std::string label =
        c.control + " showAll=" + std::to_string(c.showAll) + " edit=" + std::to_string(c.editMode);
    if (c.firstLine == none) {
      EXPECT_FALSE(text.has_value()) << label;
      continue;
    }
    ASSERT_TRUE(text.has_value()) << label;
    ASSERT_EQ(text->Lines.size(), 1u) << label;
    EXPECT_EQ(text->Lines[0], c.firstLine) << label;
  }
  // The editor starts from the record's own lines, never from the placeholder.
  const auto missing = HelpPopupText(data, "Main", "Missing", THelpSwitches{false, true});
  // The placeholder is only in Lines; Value stays empty, so an editor seeded from it opens blank.
  EXPECT_TRUE(missing->Value.empty());
  // The record's always-show flag is passed through even though the record has no lines.
  EXPECT_TRUE(HelpPopupText(data, "Main", "Empty", THelpSwitches{false, true})->AlwaysShow);
  EXPECT_FALSE(HelpPopupText(data, "Other", "Shown", THelpSwitches{true, false}).has_value())
      << "records belong to their window";
}

TEST(PlaceHelpPopup, SizeComesFromTheWidestLineAndTheLineCount) {
  // Worked numbers: a widest line of 200 with line height 15 gives 200 + 16 = 216 wide, and 3
  // lines give (3 + 1) * 15 = 60 high.
  const THelpRect size = HelpPopupTextSize(200, 15, 3);
  EXPECT_EQ(size.W, 216);
  EXPECT_EQ(size.H, 60);
}

TEST(PlaceHelpPopup, PointsAtTheMouseOrSitsOnTheControlInEditMode) {
  const THelpRect work{0, 0, 1000, 800};
  const THelpRect text{0, 0, 120, 40};
  const THelpRect control{300, 200, 80, 24};
  struct Case {
    const char* what;
    int mouseX, mouseY;
    bool editMode, isTarget;
    THelpRect popup;
    THelpArrow arrow;
  };
  // Traced from the rows: the arrow adds 16 to the height (40 to 56), the popup's x is 16 left of
  // the mouse, and it starts 8 below the mouse (210 + 8 = 218) or ends 8 above it (600 - 8 - 56 =
  // 536). Clamping holds x within 0..1000 - 120 = 880. In edit mode the popup is centred on the
  // control (300 + 40 - 60 = 280, 200 + 12 - 20 = 192) or placed just under it (200 + 24 = 224).
  const std::vector<Case> cases = {
      // Upper half: below the 16 x 16 square around the mouse, arrow on top.
      {"upper half", 310, 210, false, false, {294, 218, 120, 56}, haTop},
      // Lower half: above the square, arrow at the bottom.
      {"lower half", 310, 600, false, false, {294, 536, 120, 56}, haBottom},
      // Near the right edge the popup stays inside the work area.
      {"right edge", 995, 100, false, false, {880, 108, 120, 56}, haTop},
      {"left edge", 3, 100, false, false, {0, 108, 120, 56}, haTop},
      {"edit mode, centred", 310, 210, true, false, {280, 192, 120, 40}, haNone},
      {"edit mode, the EditHelp box", 310, 210, true, true, {300, 224, 120, 40}, haNone},
  };
  for (const Case& c : cases) {
    const THelpPlacement p = PlaceHelpPopup(text, control, c.mouseX, c.mouseY, work, c.editMode, c.isTarget);
    EXPECT_EQ(p.Popup.X, c.popup.X) << c.what;
    EXPECT_EQ(p.Popup.Y, c.popup.Y) << c.what;
    EXPECT_EQ(p.Popup.W, c.popup.W) << c.what;
    EXPECT_EQ(p.Popup.H, c.popup.H) << c.what;
    EXPECT_EQ(p.Arrow, c.arrow) << c.what;
    // The arrow check skips mice within 8 pixels of either side of the 1000-wide work area, which
    // leaves out both edge cases.
    if (c.arrow != haNone && c.mouseX > 8 && c.mouseX < 992) {
      EXPECT_EQ(p.Popup.X + p.ArrowX, c.mouseX) << c.what << ": the arrow points at the mouse";
    }
  }
}

}  // namespace
}  // namespace quorix
