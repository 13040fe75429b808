/*
 * Wraps a PCRE2 compiled pattern behind a private struct, so pcre2.h stays out of the header. The
 * constructor compiles once and throws on failure; Find creates its own match data and reports the
 * whole match's offset and length; the destructor frees the compiled code.
 */
#include "plate_layout/pcre_pattern.h"

// Must come before pcre2.h to select the 8-bit code-unit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

namespace quorix {

struct TPcrePattern::TImpl {
  pcre2_code* code = nullptr;
};

TPcrePattern::TPcrePattern(std::string_view pattern, bool caseless) : impl_(std::make_unique<TImpl>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Byte mode: the patterns are ASCII and file names need not be valid UTF-8.
  const uint32_t options = caseless ? PCRE2_CASELESS : 0u;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                              &offset, nullptr);
  if (impl_->code == nullptr) {
    // The message is written into this fixed buffer.
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error, buffer, sizeof buffer);
    throw std::invalid_argument("Bad pattern '" + std::string(pattern) +
                                "': " + reinterpret_cast<const char*>(buffer));
  }
}

TPcrePattern::~TPcrePattern() {
  if (impl_ && impl_->code) pcre2_code_free(impl_->code);
}

std::optional<TPcrePattern::TMatch> TPcrePattern::Find(std::string_view subject) const {
  // Match data per call: the compiled pattern is shared read-only between threads.
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
  if (md == nullptr) return std::nullopt;
  const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                             md, nullptr);
  std::optional<TMatch> result;
  // A negative rc means no match or an error, and both give nullopt. ov[0] and ov[1] are the start
  // and end of the whole match.
  if (rc > 0) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    result = TMatch{ov[0], ov[1] - ov[0]};
  }
  pcre2_match_data_free(md);
  return result;
}

}  // namespace quorix
