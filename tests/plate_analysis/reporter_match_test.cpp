/*
 * Checks the name matching that picks a reporter parameter. Similarity scores two names, BestMatch
 * takes the highest-scoring index in a list, and ChooseReporter tries exact names before falling
 * back to similarity.
 */
#include "plate_analysis/reporter_match.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

TEST(ReporterMatch, SimilarityOfCommonRuns) {
  struct Case {
    const char* a;
    const char* b;
    double score;
  };
  // The cases show that letter case and runs of spaces or tabs do not count, that a blank name
  // scores 1 against anything, and that the same letters in another order score below a full
  // match.
  const Case cases[] = {
      {"abc", "abd", 8.0 / 18}, {"abc", "ABC", 1},  {"", "xyz", 1},         {" \t ", "xyz", 1},
      {"abc", "xyz", 0},        {"a  b", "a b", 1}, {"ab\tcd", "ab cd", 1}, {"abcd", "cdab", 16.0 / 32},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(Similarity(c.a, c.b), c.score, 1e-12)) << c.a << " / " << c.b;
}

TEST(ReporterMatch, BestMatchKeepsTheFirstOfEquals) {
  const std::vector<std::string> pars = {"FSC-H", "SSC-H", "FL-3-H/DAPI P450 H", "FL-3-A"};
  // An exact match scores highest, so its index is returned even when near-identical names sit
  // before it.
  EXPECT_EQ(BestMatch("FL-3-H/DAPI P450 H", pars), 2);
  EXPECT_EQ(BestMatch("fl3-a", pars), 3);
  EXPECT_EQ(BestMatch("", pars), 0) << "an empty name is equally similar to every entry";
  // An empty list has no index to return, so the result is -1.
  EXPECT_EQ(BestMatch("x", {}), -1);
}

// A name that a parameter carries wins over every similar one: FL4-A is not FSC-A, and FL3 INT LIN
// is not FL3 PEAK LIN.
TEST(ReporterMatch, AnExactNameWinsOverSimilarity) {
  const std::vector<std::string> list = {"FSC-A", "SSC-A", "FL3 PEAK LIN", "FL3 INT LIN", "FL4-A_Y2 - PI-A"};
  const std::vector<std::string> shortNames = {"FSC-A", "SSC-A", "FL3 PEAK LIN", "FL3 INT LIN", "FL4-A"};
  const std::vector<std::string> longNames = {"", "", "", "", "Y2 - PI-A"};
  struct TCase {
    const char* Name;
    int32_t Index;
    bool Exact;
  };
  // " Y2 - PI-A " is found through longNames with its outer blanks ignored; "FL3 INT" and "FSC"
  // equal no entry, so they go by similarity and report exact as false.
  const TCase cases[] = {
      {"FL4-A", 4, true},      {"fl3 int lin", 3, true}, {" Y2 - PI-A ", 4, true},
      {"FL3 INT", 3, false},   {"FSC", 0, false},
  };
  for (const TCase& k : cases) {
    // exact starts as the opposite of the expected flag, so the check below proves that
    // ChooseReporter wrote it.
    bool exact = !k.Exact;
    EXPECT_EQ(ChooseReporter(k.Name, list, shortNames, longNames, exact), k.Index) << k.Name;
    EXPECT_EQ(exact, k.Exact) << k.Name;
  }
}

}  // namespace
}  // namespace quorix
