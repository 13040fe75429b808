#pragma once
// The poppler tools for the PDF tests: the text of a PDF (pdftotext) and its pages as images
// (pdftoppm). Tests skip with a message when the tools are not installed.

#include <sys/wait.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorix::test {

inline bool HaveTool(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

inline bool HavePoppler() { return HaveTool("pdftotext") && HaveTool("pdftoppm"); }

// Standard output of a shell command; nothing when it fails.
inline std::optional<std::string> Capture(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// The text of the PDF in reading order, pages separated by form feeds.
inline std::optional<std::string> PdfText(const std::filesystem::path& pdf) {
  return Capture("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
}

// Every page rendered at `dpi` (files written beside the PDF and read back).
inline std::vector<QImage> PdfPages(const std::filesystem::path& pdf, int dpi) {
  const std::filesystem::path prefix = pdf.parent_path() / (pdf.stem().string() + "-page");
  if (!Capture("pdftoppm -png -r " + std::to_string(dpi) + " '" + pdf.string() + "' '" + prefix.string() +
               "'"))
    return {};
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(pdf.parent_path()))
    if (e.path().filename().string().rfind(prefix.filename().string(), 0) == 0) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<QImage> pages;
  for (const auto& f : files) pages.emplace_back(QString::fromStdString(f.string()));
  return pages;
}

// Share of the pixels that are not (nearly) white.
inline double InkShare(const QImage& page) {
  if (page.isNull()) return 0;
  const QImage img = page.convertToFormat(QImage::Format_RGB32);
  int64_t ink = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ink += qGray(img.pixel(x, y)) < 200;
  return double(ink) / (double(img.width()) * img.height());
}

}  // namespace quorix::test
