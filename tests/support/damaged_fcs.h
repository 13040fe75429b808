#pragma once
// Damaged copies of a good well file, as a failing instrument or a broken copy leaves them: cut
// short, bits flipped, absurd offsets and counts, garbled or repeated parameter names. The plate
// tests put each into a simulated plate, first, in the middle and last.

#include <cstdint>
#include <string>
#include <vector>

namespace quorix::test {

// The value of keyword `key` (spelled as in the file) in the TEXT of a one-data-set FCS file, or
// "" when it is missing.
std::string KeywordOf(const std::string& fcs, const std::string& key);

// `fcs` with keyword `key` set to `value` (added at the end of the TEXT when missing); the TEXT
// grows into the room before the DATA and the HEADER's TEXT end follows. Throws std::runtime_error
// when the TEXT would reach the DATA.
std::string WithKeyword(const std::string& fcs, const std::string& key, const std::string& value);

// How a plate should treat a damaged file.
enum class TDamageOutcome {
  Skipped,     // not loaded, named with the reason
  Incomplete,  // loaded with the events its DATA holds, named
  Merged,      // loaded by parameter name into the plate's list, named
  Any,         // unpredictable (random bit flips): loaded as it was, or named
};

struct DamagedFcs {
  std::string what;
  std::string bytes;
  TDamageOutcome outcome = TDamageOutcome::Any;
};

// Damaged copies of `good` (a list-mode file of one data set with room between its TEXT and its
// DATA, as the FCS writer lays them out).
std::vector<DamagedFcs> DamagedCopies(const std::string& good);

}  // namespace quorix::test
