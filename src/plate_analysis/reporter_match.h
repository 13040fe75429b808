#pragma once
// Choosing the reporter parameter by name: a similarity of two texts built from their longest
// common runs of characters (case ignored), and the list entry most similar to a name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

// Both texts trimmed, tabs and line breaks made blanks and blank runs collapsed; 1 when either is
// then empty. Otherwise the longest common run (ignoring ASCII case) is taken out repeatedly
// (its rows and columns of the match matrix cleared) and the score is 2 Σ len² / (|a|² + |b|²).
double Similarity(std::string_view a, std::string_view b);

// Index of the entry most similar to `name` (the first of equally similar ones); -1 for an
// empty list.
int32_t BestMatch(std::string_view name, const std::vector<std::string>& list);

// The parameter a reporter name chooses: the first whose short name ($PnN), long name ($PnS) or
// list name equals it (blanks trimmed, letter case aside), else the most similar list name.
// `exact` tells which of the two it was. The three lists run in parallel; -1 when they are empty.
int32_t ChooseReporter(std::string_view name, const std::vector<std::string>& list,
                       const std::vector<std::string>& shortNames, const std::vector<std::string>& longNames,
                       bool& exact);

}  // namespace quorix
