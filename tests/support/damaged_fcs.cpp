#include "support/damaged_fcs.h"

#include <stdexcept>

namespace quorix::test {

namespace {

int64_t HeaderField(const std::string& fcs, int field) {
  if (fcs.size() < 58) throw std::runtime_error("not an FCS file");
  return std::stoll(fcs.substr(static_cast<size_t>(10 + 8 * field), 8));
}

std::string WithHeaderField(std::string fcs, int field, int64_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 8) text.insert(0, 8 - text.size(), ' ');
  fcs.replace(static_cast<size_t>(10 + 8 * field), 8, text.substr(0, 8));
  return fcs;
}

// Where the value of `key` starts and ends (one past) in `fcs`; npos when the key is missing.
std::pair<size_t, size_t> ValueSpan(const std::string& fcs, const std::string& key) {
  const auto start = static_cast<size_t>(HeaderField(fcs, 0));
  const auto end = static_cast<size_t>(HeaderField(fcs, 1)) + 1;
  const char d = fcs[start];
  const std::string needle = std::string(1, d) + key + std::string(1, d);
  size_t at = start;
  for (;;) {
    at = fcs.find(needle, at);
    if (at == std::string::npos || at >= end) return {std::string::npos, std::string::npos};
    // A key follows a delimiter that is not half of a doubled one.
    if (at == start || fcs[at - 1] != d) break;
    ++at;
  }
  const size_t value = at + needle.size();
  size_t stop = value;
  while (stop < end) {
    if (fcs[stop] == d) {
      if (stop + 1 < end && fcs[stop + 1] == d) {
        stop += 2;
        continue;
      }
      break;
    }
    ++stop;
  }
  return {value, stop};
}

}  // namespace

std::string KeywordOf(const std::string& fcs, const std::string& key) {
  const auto [from, to] = ValueSpan(fcs, key);
  return from == std::string::npos ? std::string() : fcs.substr(from, to - from);
}

std::string WithKeyword(const std::string& fcs, const std::string& key, const std::string& value) {
  const int64_t textStart = HeaderField(fcs, 0), textEnd = HeaderField(fcs, 1),
                dataStart = HeaderField(fcs, 2);
  const char d = fcs[static_cast<size_t>(textStart)];
  std::string escaped;
  for (char c : value) {
    escaped += c;
    if (c == d) escaped += c;
  }
  std::string text = fcs.substr(static_cast<size_t>(textStart), static_cast<size_t>(textEnd - textStart + 1));
  const auto [from, to] = ValueSpan(fcs, key);
  if (from == std::string::npos)
    text += key + std::string(1, d) + escaped + std::string(1, d);
  else
    text.replace(from - static_cast<size_t>(textStart), to - from, escaped);
  const int64_t newEnd = textStart + static_cast<int64_t>(text.size()) - 1;
  if (dataStart > 0 && newEnd >= dataStart) throw std::runtime_error("the TEXT would reach the DATA");
  std::string out = fcs;
  // The old TEXT's place is blanked first, then the new TEXT written over it.
  for (int64_t i = textStart; i <= textEnd; ++i) out[static_cast<size_t>(i)] = ' ';
  out.replace(static_cast<size_t>(textStart), text.size(), text);
  return WithHeaderField(out, 1, newEnd);
}

std::vector<DamagedFcs> DamagedCopies(const std::string& good) {
  using O = TDamageOutcome;
  const int64_t textStart = HeaderField(good, 0), textEnd = HeaderField(good, 1);
  const int64_t dataStart = HeaderField(good, 2), dataEnd = HeaderField(good, 3);
  const int32_t pars = std::stoi(KeywordOf(good, "$PAR"));
  std::vector<DamagedFcs> out;
  out.push_back({"empty", "", O::Skipped});
  out.push_back(
      {"cut in the TEXT", good.substr(0, static_cast<size_t>((textStart + textEnd) / 2)), O::Skipped});
  out.push_back({"cut in the DATA",
                 good.substr(0, static_cast<size_t>(dataStart + (dataEnd - dataStart) / 3)), O::Incomplete});
  {
    // Bits flipped all over the HEADER and TEXT (a fixed pattern: every 13th byte).
    std::string b = good;
    for (int64_t i = 3; i <= textEnd; i += 13) b[static_cast<size_t>(i)] ^= static_cast<char>(1 << (i % 7));
    out.push_back({"bits flipped in HEADER and TEXT", b, O::Any});
  }
  {
    std::string b = good;
    for (int64_t i = dataStart; i <= dataEnd; i += 7) b[static_cast<size_t>(i)] ^= 0x40;
    out.push_back({"bits flipped in the DATA", b, O::Any});
  }
  {
    std::string b = WithHeaderField(WithHeaderField(good, 2, 99999990), 3, 99999999);
    b = WithKeyword(WithKeyword(b, "$BEGINDATA", "9000000000000000000"), "$ENDDATA", "9000000000000000099");
    out.push_back({"absurd DATA offsets", b, O::Incomplete});
  }
  out.push_back({"$TOT of 2147483647", WithKeyword(good, "$TOT", "2147483647"), O::Incomplete});
  out.push_back({"$PAR one less", WithKeyword(good, "$PAR", std::to_string(pars - 1)), O::Skipped});
  out.push_back({"$PAR absurd", WithKeyword(good, "$PAR", "999999"), O::Skipped});
  {
    // Names no other file has (as bytes a damaged copy leaves), each different.
    std::string b = good;
    for (int32_t p = 1; p <= pars; ++p)
      b = WithKeyword(b, "$P" + std::to_string(p) + "N", "\x8f#~" + std::to_string(p) + "\x01q");
    out.push_back({"garbled parameter names", b, O::Merged});
  }
  {
    std::string b = good;
    for (int32_t p = 1; p <= pars; ++p) b = WithKeyword(b, "$P" + std::to_string(p) + "N", "X");
    for (int32_t p = 1; p <= pars; ++p) b = WithKeyword(b, "$P" + std::to_string(p) + "S", "");
    out.push_back({"every parameter named alike", b, O::Skipped});
  }
  return out;
}

}  // namespace quorix::test
