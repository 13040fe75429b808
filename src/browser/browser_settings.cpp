#include "browser/browser_settings.h"

#include "infra/ini_file.h"

namespace quorix {

TBrowserGeometry ReadBrowserGeometry(const TIniFile& s, const TBrowserGeometry& current) {
  TBrowserGeometry g = current;
  const int32_t state = s.ReadInteger(kBrowserSection, "WindowState", current.State);
  g.State = state == bwsMinimized || state == bwsMaximized ? TBrowserWindowState(state) : bwsNormal;
  if (g.State == bwsNormal) {
    g.Rect.Top = s.ReadInteger(kBrowserSection, "Top", current.Rect.Top);
    g.Rect.Left = s.ReadInteger(kBrowserSection, "Left", current.Rect.Left);
    g.Rect.Width = s.ReadInteger(kBrowserSection, "Width", current.Rect.Width);
    g.Rect.Height = s.ReadInteger(kBrowserSection, "Height", current.Rect.Height);
  }
  return g;
}

void WriteBrowserGeometry(TIniFile& s, const TBrowserGeometry& g) {
  s.WriteInteger(kBrowserSection, "WindowState", g.State);
  s.WriteInteger(kBrowserSection, "Top", g.Rect.Top);
  s.WriteInteger(kBrowserSection, "Left", g.Rect.Left);
  s.WriteInteger(kBrowserSection, "Width", g.Rect.Width);
  s.WriteInteger(kBrowserSection, "Height", g.Rect.Height);
}

bool RectOnSomeScreen(const TWindowRect& r, const std::vector<TWindowRect>& screens) {
  if (r.Width <= 0 || r.Height <= 0) return false;
  const int64_t l = r.Left, t = r.Top, rr = l + r.Width, b = t + r.Height;
  for (const auto& s : screens) {
    const int64_t sl = s.Left, st = s.Top, sr = sl + s.Width, sb = st + s.Height;
    if (l < sr && sl < rr && t < sb && st < b) return true;
  }
  return false;
}

void SaveOpenPlates(TIniFile& s, const std::vector<std::string>& tabFolders) {
  s.EraseSection(kStateSection);
  for (size_t i = 0; i < tabFolders.size(); ++i)
    if (!tabFolders[i].empty()) s.WriteString(kStateSection, "Plate" + std::to_string(i), tabFolders[i]);
}

std::vector<std::string> StoredOpenPlates(const TIniFile& s) {
  std::vector<std::string> out;
  for (const auto& kv : s.ReadSectionValues(kStateSection)) {
    const auto eq = kv.find('=');
    if (eq != std::string::npos && eq + 1 < kv.size()) out.push_back(kv.substr(eq + 1));
  }
  return out;
}

}  // namespace quorix
