#include "help/manual_path.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "infra/text_utils.h"

namespace quorix {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Component by component, so "/srv/man" never counts as inside "/srv/manual".
bool IsInside(const std::filesystem::path& root, const std::filesystem::path& p) {
  const auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  (void)q;
  return r == root.end();
}

std::optional<std::filesystem::path> Canonical(const std::filesystem::path& root,
                                               const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path c = std::filesystem::canonical(p, ec);
  if (ec || !IsInside(root, c)) return std::nullopt;
  return c;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<std::filesystem::path> ResolveManualPath(const std::filesystem::path& root,
                                                       std::string_view target) {
  if (root.empty()) return std::nullopt;
  target = target.substr(0, target.find('?'));
  target = target.substr(0, target.find('#'));
  const std::optional<std::string> decoded = PercentDecode(target);
  if (!decoded) return std::nullopt;
  const std::string& path = *decoded;
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return std::nullopt;

  // Segment by segment: an absolute or climbing segment can never replace or leave the root.
  std::filesystem::path candidate = root;
  bool any = false;
  for (const std::string& segment : Split(path, '/', true)) {
    if (segment == ".") continue;
    if (segment == "..") return std::nullopt;
    candidate /= segment;
    any = true;
  }
  if (!any) candidate /= "index.html";

  std::optional<std::filesystem::path> file = Canonical(root, candidate);
  if (!file) return std::nullopt;
  std::error_code ec;
  if (std::filesystem::is_directory(*file, ec)) {
    file = Canonical(root, *file / "index.html");
    if (!file) return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(*file, ec)) return std::nullopt;
  return file;
}

std::string ManualContentType(const std::filesystem::path& file) {
  static const std::array<std::pair<std::string_view, std::string_view>, 18> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "application/javascript; charset=utf-8"},
      {".mjs", "application/javascript; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".map", "application/json; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".xml", "application/xml; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  const std::string ext = LowerCase(file.extension().string());
  for (const auto& [e, type] : kTypes)
    if (e == ext) return std::string(type);
  return "application/octet-stream";
}

}  // namespace quorix
