// Reads projects from arbitrary bytes. What reads must write a project that reads back to the same
// bytes, and must apply to a window without a plate (every record it holds loads again).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "plate_analysis/project_file.h"
#include "plate_analysis/vare.h"

using namespace quorix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TVare window(nullptr, false);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const TPlateType type : {pt96, pt384}) {
    TProjectFile p;
    try {
      p = ParseProject(bytes, type);
    } catch (const EStreamReadError&) {
      continue;
    }
    if (type == window.Plate->GetPlateType()) window.ApplyProject(p);
    // A project with every field, written, read and written again: the same bytes.
    if (p.Version < kProjectVersion) continue;
    const std::string once = ProjectBytes(p);
    if (ProjectBytes(ParseProject(once, type)) != once) __builtin_trap();
  }
  TakeShownMessages();
  TErrorList::TakeAll();
  return 0;
}
