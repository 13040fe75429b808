#include "exports/gated_fcs_export.h"

#include <algorithm>
#include <system_error>

#include "exports/export_file.h"
#include "fcs/fcs_reader.h"
#include "gates/contour_gate.h"
#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "infra/text_utils.h"
#include "plate_events/plate_data.h"
#include "plate_layout/plate_text_files.h"

namespace quorix {

namespace fs = std::filesystem;

namespace {

void MakeFolder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec && fs::is_directory(dir, ec)) return;
  if (ec == std::errc::permission_denied || ec == std::errc::read_only_file_system ||
      ec == std::errc::operation_not_permitted)
    throw EExportError(kNoWritePermission);
  throw EExportError("Cannot create the folder " + dir.string() + (ec ? ": " + ec.message() : std::string()));
}

void CopyFileAtomic(const fs::path& from, const fs::path& to) {
  std::string bytes;
  try {
    bytes = ReadFileBytes(from);
  } catch (const EFileError& e) {
    throw EExportError(e.what());
  }
  WriteExportFile(to, bytes);
}

// Every regular file under `from` into the same place under `to`; symbolic links are not
// followed. A target inside `from` is left out, so it is never copied into itself.
void CopyFolder(const fs::path& from, const fs::path& to) {
  std::vector<fs::path> folders, files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code same;
    if (it->is_symlink(ec) || fs::equivalent(it->path(), to, same)) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::path rel = it->path().lexically_relative(from);
    if (it->is_directory(ec))
      folders.push_back(rel);
    else if (it->is_regular_file(ec))
      files.push_back(rel);
  }
  if (ec) throw EExportError("Cannot copy " + from.string() + ": " + ec.message());
  MakeFolder(to);
  for (const auto& rel : folders) MakeFolder(to / rel);
  for (const auto& rel : files) CopyFileAtomic(from / rel, to / rel);
}

}  // namespace

std::string ProposeGateFolderName(const fs::path& plateDir) {
  for (int32_t n = 1;; ++n) {
    std::string name = "Gate" + std::to_string(n);
    std::error_code ec;
    if (!fs::is_directory(plateDir / name, ec)) return name;
  }
}

bool ValidGateFolderName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

TGatedExportReport SaveGatedFiles(const Tdata& data, const TAcceptance& accept, const fs::path& target,
                                  int32_t previewMode) {
  TGatedExportReport report;
  report.Folder = target;
  const fs::path plateDir = data.GetPath();
  MakeFolder(target);
  MakeFolder(InfoFolder(target));
  std::error_code ec;
  if (fs::is_regular_file(plateDir / kPlateMapFile, ec))
    CopyFileAtomic(plateDir / kPlateMapFile, target / kPlateMapFile);
  if (fs::is_directory(data.GetInfoDirectory(), ec)) CopyFolder(data.GetInfoDirectory(), InfoFolder(target));

  for (int32_t r = 0; r <= data.GetMaxWellRow(); ++r)
    for (int32_t c = 0; c <= data.GetMaxWellCol(); ++c) {
      const TVial* v = data.Wells.At(r, c);
      if (!v || Trim(v->rname).empty()) continue;
      const fs::path name = fs::path(Trim(v->rname)).filename();
      const fs::path source = plateDir / name;
      try {
        TFCStream fcs(source, {}, previewMode, true);
        if (fcs.badfile || fcs.Count() == 0)
          throw std::runtime_error(fcs.ErrorText.empty() ? "the file cannot be read" : fcs.ErrorText);
        const int64_t offset = v->Offset, count = std::max(0, v->Count);
        fcs.dataset.front()->SaveAsFCS(target / name, 0, 0, [&](int32_t i) {
          const int64_t at = offset + i;
          return i < count && at >= 0 && at < static_cast<int64_t>(accept.size()) &&
                 accept[static_cast<size_t>(at)] != 0;
        });
        ++report.FilesWritten;
      } catch (const std::exception& e) {
        report.Failures.push_back(name.string() + ": " + e.what());
        ReportError(report.Failures.back());
      }
    }
  return report;
}

std::optional<TGatedExportReport> SaveGated(const Tdata* data, const TGateChain* pregate,
                                            const TAskGateName& askName, int32_t previewMode) {
  if (!data || !pregate || pregate->GetCount() <= kGatedExportMinChain) return std::nullopt;
  const fs::path plateDir = data->GetPath();
  const auto name =
      askName ? askName(kGateNameTitle, kGateNamePrompt, ProposeGateFolderName(plateDir)) : std::nullopt;
  if (!name) return std::nullopt;
  if (!ValidGateFolderName(*name)) throw EExportError(kInvalidGateName);
  return SaveGatedFiles(*data, pregate->GetCAT(), plateDir / *name, previewMode);
}

}  // namespace quorix
