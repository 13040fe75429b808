#pragma once
// A small manual site in a scratch folder, with the traps a request may try: a secret file beside
// the site, symbolic links out of it, a sibling folder whose name starts like the site's, a folder
// that differs only in letter case, a named pipe, and a file literally named "%2e%2e".

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace quorix::test {

class ManualSite {
 public:
  ManualSite() {
    namespace fs = std::filesystem;
    base_ = fs::canonical(dir_.path());
    root_ = base_ / "site";
    fs::create_directories(root_ / "guide");
    fs::create_directories(root_ / "img");
    fs::create_directories(root_ / "emptydir");
    fs::create_directories(base_ / "site2");
    fs::create_directories(base_ / "Site");
    Write("index.html", "<html><head><title>Front</title></head><body>front page</body></html>");
    Write("guide/index.html", "guide index");
    Write("guide/page.html", "guide page");
    Write("style.css", "body{}");
    Write("app.js", "var a;");
    Write("module.mjs", "export{}");
    Write("data.json", "{}");
    Write("notes.txt", "plain notes");
    Write("font.woff2", "wOF2");
    Write("picture.PNG", "png");
    Write("drawing.svg", "<svg/>");
    Write("blob.xyz", "blob");
    Write("img/a b.png", "spaced");
    Write("%2e%2e", "literal name");
    WriteFile(base_ / "secret.txt", "secret");
    WriteFile(base_ / "site2" / "file.txt", "sibling");
    WriteFile(base_ / "Site" / "file.txt", "other case");
    fs::create_symlink("../secret.txt", root_ / "escape");
    fs::create_symlink(base_, root_ / "outdir");
    fs::create_symlink("guide/page.html", root_ / "inside");
    fs::create_symlink("../site2/file.txt", root_ / "prefix");
    fs::create_symlink("../Site/file.txt", root_ / "case");
    ::mkfifo((root_ / "fifo").c_str(), 0600);
  }
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& base() const { return base_; }
  void Write(const std::string& name, const std::string& bytes) const { WriteFile(root_ / name, bytes); }

 private:
  TempDir dir_;
  std::filesystem::path base_, root_;
};

}  // namespace quorix::test
