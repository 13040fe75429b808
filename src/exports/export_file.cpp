#include "exports/export_file.h"

#include <unistd.h>

#include <cerrno>

#include "infra/atomic_file.h"

namespace quorix {

namespace {

// The folder exists but the user may not create files in it.
bool FolderDeniesWriting(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return false;
  if (::access(dir.c_str(), W_OK) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

}  // namespace

void ThrowExportError(const std::filesystem::path& file, const EFileError& error) {
  if (FolderDeniesWriting(file)) throw EExportError(kNoWritePermission);
  throw error;
}

void WriteExportFile(const std::filesystem::path& file, std::string_view bytes) {
  try {
    WriteFileAtomic(file, bytes);
  } catch (const EFileError& e) {
    ThrowExportError(file, e);
  }
}

}  // namespace quorix
