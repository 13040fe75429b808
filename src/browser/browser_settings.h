#pragma once
// What the browser window keeps in the settings: its place and size (section "Browser") and the
// plate folders open in its tabs at exit (section "State").

#include <cstdint>
#include <string>
#include <vector>

namespace quorix {

class TIniFile;

inline constexpr const char* kBrowserSection = "Browser";
inline constexpr const char* kStateSection = "State";

enum TBrowserWindowState : int32_t { bwsNormal = 0, bwsMinimized = 1, bwsMaximized = 2 };

struct TWindowRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TBrowserGeometry {
  TBrowserWindowState State = bwsNormal;
  TWindowRect Rect;
};

// "WindowState", then (normal state only) "Top", "Left", "Width", "Height"; `current` gives the
// defaults. A state outside the three is taken as normal.
TBrowserGeometry ReadBrowserGeometry(const TIniFile& settings, const TBrowserGeometry& current);
void WriteBrowserGeometry(TIniFile& settings, const TBrowserGeometry& g);
// Whether the rectangle shares at least one pixel with one of the screens.
bool RectOnSomeScreen(const TWindowRect& r, const std::vector<TWindowRect>& screens);

// Erases "State", then writes "Plate" + i for each tab i that holds a plate (empty: none).
void SaveOpenPlates(TIniFile& settings, const std::vector<std::string>& tabFolders);
// The values of "State" in the order stored.
std::vector<std::string> StoredOpenPlates(const TIniFile& settings);

}  // namespace quorix
