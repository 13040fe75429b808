#pragma once
// How every export (tables, workbooks, gated FCS folders) and the project files are written: the
// file goes through WriteFileAtomic, so a failed write leaves the old file or none, and a folder
// the user may not write into is reported with the program's message.

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace quorix {

class EFileError;

inline constexpr const char* kNoWritePermission = "Can not save, no write permission!";

class EExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes an export file atomically. A folder the user may not write into gives EExportError with
// kNoWritePermission; other failures (missing folder, full disk) the EFileError with the reason.
void WriteExportFile(const std::filesystem::path& file, std::string_view bytes);
// The same mapping for a write that failed elsewhere.
[[noreturn]] void ThrowExportError(const std::filesystem::path& file, const EFileError& error);

}  // namespace quorix
