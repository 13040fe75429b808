// Request paths of the manual server on arbitrary bytes: whatever the request, the file it names is
// a regular file inside the manual folder, never the secret beside it or behind a link out of it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "help/manual_path.h"

namespace {

namespace fs = std::filesystem;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct TSite {
  fs::path base, root;
  TSite() {
    base = fs::temp_directory_path() / ("quorix-fuzz-manual-" + std::to_string(::getpid()));
    root = base / "site";
    fs::create_directories(root / "guide");
    fs::create_directories(base / "site2");
    std::ofstream(root / "index.html") << "front";
    std::ofstream(root / "guide" / "index.html") << "guide";
    std::ofstream(root / "guide" / "page.html") << "page";
    std::ofstream(root / "%2e%2e") << "literal";
    std::ofstream(base / "secret.txt") << "secret";
    std::ofstream(base / "site2" / "file.txt") << "sibling";
    std::error_code ec;
    fs::create_symlink("../secret.txt", root / "escape", ec);
    fs::create_symlink(base, root / "outdir", ec);
    fs::create_symlink("../site2/file.txt", root / "prefix", ec);
    fs::create_symlink("guide", root / "inside", ec);
    base = fs::canonical(base);
    root = fs::canonical(root);
  }
  ~TSite() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
};

const TSite& Site() {
  static const TSite site;
  return site;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  const TSite& site = Site();
  if (const auto file = quorix::ResolveManualPath(site.root, target)) {
    const std::string text = file->string();
    Check(text.rfind(site.root.string() + "/", 0) == 0);
    Check(fs::is_regular_file(*file));
    Check(fs::canonical(*file) == *file);
  }
  // A path without escapes decodes to itself; a decoded text never grows.
  if (const auto decoded = quorix::PercentDecode(target)) {
    Check(decoded->size() <= target.size());
    if (target.find('%') == std::string_view::npos) Check(*decoded == target);
  }
  return 0;
}
