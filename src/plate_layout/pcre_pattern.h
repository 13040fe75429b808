#pragma once
// A compiled PCRE2 pattern for the name patterns of the plate model. Byte mode: patterns are ASCII
// and subjects any bytes (file names need not be valid UTF-8).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorix {

class TPcrePattern {
 public:
  struct TMatch {
    size_t start = 0;   // byte offset of the whole match
    size_t length = 0;  // byte length of the whole match
  };

  // Throws std::invalid_argument with PCRE2's message when the pattern does not compile.
  explicit TPcrePattern(std::string_view pattern, bool caseless = false);
  ~TPcrePattern();
  TPcrePattern(const TPcrePattern&) = delete;
  TPcrePattern& operator=(const TPcrePattern&) = delete;

  // The first match in `subject`, if any. Safe to call from several threads at once.
  std::optional<TMatch> Find(std::string_view subject) const;
  bool Matches(std::string_view subject) const { return Find(subject).has_value(); }

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace quorix
