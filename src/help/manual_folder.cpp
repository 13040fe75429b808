#include "help/manual_folder.h"

#include <system_error>

#include "infra/text_utils.h"

namespace quorix {

namespace {

bool HasIndex(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / "index.html", ec);
}

}  // namespace

std::filesystem::path ManualInstallFolder(std::string_view product, const std::filesystem::path& exeFolder) {
  return (exeFolder / ".." / "share" / LowerCase(product) / "manual").lexically_normal();
}

std::filesystem::path FindManualFolder(std::string_view product, const std::filesystem::path& exeFolder) {
  if (const auto installed = ManualInstallFolder(product, exeFolder); HasIndex(installed)) return installed;
  std::filesystem::path dir = exeFolder;
  for (int up = 0; up <= 2; ++up, dir = dir / "..")
    if (const auto site = (dir / "manual" / "site").lexically_normal(); HasIndex(site)) return site;
  return {};
}

std::string ManualNotFoundMessage(std::string_view product) {
  return "The user manual was not found. It is installed in\n" + ManualInstallFolder(product).string();
}

}  // namespace quorix
