// The help file reader on arbitrary bytes: nothing may crash, a refused document changes nothing,
// and what a read document writes reads back to the same document.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "help/help_data.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  quorix::THelpData help("unused.xml");
  help.AddHelp("Main", "Kept", {"line"}, true);
  const std::string before = help.ToXml();
  try {
    help.ReadXml(bytes);
  } catch (const std::runtime_error&) {
    Check(help.ToXml() == before);
    return 0;
  }
  const std::string text = help.ToXml();
  quorix::THelpData again("unused.xml");
  again.ReadXml(text);
  Check(again.ToXml() == text);
  return 0;
}
