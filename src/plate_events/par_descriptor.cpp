/*
 * Builds a parameter's display name from its two names and splits "name / text" input into them.
 */
#include "plate_events/par_descriptor.h"

#include "infra/text_utils.h"

namespace quorix {

std::string TParDescriptor::DisplayName() const {
  if (pname.empty()) return sname;
  if (!sname.empty() && sname != pname) return pname + "_" + sname;
  return pname;
}

void TParDescriptor::SetText(std::string_view text) {
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    pname = Trim(text);
    // Text without "/" leaves sname as it was.
    return;
  }
  pname = Trim(text.substr(0, slash));
  sname = Trim(text.substr(slash + 1));
}

}  // namespace quorix
