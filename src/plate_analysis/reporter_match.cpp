/*
 * Scores how alike two names are and picks the list entry that best fits a wanted name. Normalise
 * trims a text and turns each run of tabs, line breaks and blanks into one blank. Similarity
 * compares upper-cased normalised texts by repeatedly taking out their longest common run.
 * ChooseReporter looks for an exact normalised match first, then falls back on BestMatch.
 */
#include "plate_analysis/reporter_match.h"

#include "infra/text_utils.h"

namespace quorix {

namespace {

std::string Normalise(std::string_view s) {
  std::string t = Trim(s);
  for (char& ch : t)
    if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
  std::string out;
  out.reserve(t.size());
  for (char ch : t)
    if (!(ch == ' ' && !out.empty() && out.back() == ' ')) out += ch;
  return Trim(out);
}

}  // namespace

double Similarity(std::string_view a0, std::string_view b0) {
  const std::string a = UpperCase(Normalise(a0)), b = UpperCase(Normalise(b0));
  // When either normalised text is empty the pair counts as fully alike, so an empty name scores 1
  // against every entry.
  if (a.empty() || b.empty()) return 1;
  const size_t la = a.size(), lb = b.size();
  std::vector<uint8_t> m(la * lb);
  for (size_t i = 0; i < la; ++i)
    for (size_t j = 0; j < lb; ++j) m[i * lb + j] = a[i] == b[j];
  double sum = 0;
  for (;;) {
    size_t best = 0, bi = 0, bj = 0;
    for (size_t i = 0; i < la; ++i)
      for (size_t j = 0; j < lb; ++j) {
        size_t len = 0;
        while (i + len < la && j + len < lb && m[(i + len) * lb + j + len]) ++len;
        if (len > best) {
          best = len;
          bi = i;
          bj = j;
        }
      }
    if (best == 0) break;
    sum += double(best) * double(best);
    // Clearing each row and column the run used lets a character count in one run only. Example:
    // "ABC" against "AB" takes run "AB" (sum 4) and then finds none, giving 2·4 / (9 + 4) ≈ 0.62;
    // equal texts give 1.
    for (size_t k = 0; k < best; ++k) {
      for (size_t j = 0; j < lb; ++j) m[(bi + k) * lb + j] = 0;
      for (size_t i = 0; i < la; ++i) m[i * lb + bj + k] = 0;
    }
  }
  return 2 * sum / (double(la) * double(la) + double(lb) * double(lb));
}

int32_t BestMatch(std::string_view name, const std::vector<std::string>& list) {
  if (list.empty()) return -1;
  int32_t best = 0;
  double score = Similarity(name, list[0]);
  for (size_t i = 1; i < list.size(); ++i) {
    const double s = Similarity(name, list[i]);
    if (s > score) {
      score = s;
      best = int32_t(i);
    }
  }
  return best;
}

int32_t ChooseReporter(std::string_view name, const std::vector<std::string>& list,
                       const std::vector<std::string>& shortNames, const std::vector<std::string>& longNames,
                       bool& exact) {
  const std::string wanted = UpperCase(Normalise(name));
  auto same = [&](const std::vector<std::string>& names, size_t i) {
    // An empty wanted name never counts as exact, and a name list shorter than `list` has no entry
    // at index i.
    return i < names.size() && !wanted.empty() && UpperCase(Normalise(names[i])) == wanted;
  };
  for (size_t i = 0; i < list.size(); ++i)
    if (same(shortNames, i) || same(longNames, i) || same(list, i)) {
      exact = true;
      return int32_t(i);
    }
  exact = false;
  return BestMatch(name, list);
}

}  // namespace quorix
