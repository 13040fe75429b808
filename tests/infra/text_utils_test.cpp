/*
 * Checks the quorix text helpers against fixed cases: trimming of blanks and control characters,
 * strict number parsing, general formatting to fifteen significant digits, conversions between the
 * code page, UTF-8 and UTF-16, and integer rounding with halves sent to even.
 */
#include "infra/text_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorix {
namespace {

TEST(TextUtils, TrimRemovesControlCharactersAndBlanksAtBothEnds) {
  EXPECT_EQ(Trim("\t  $P1N \r\n"), "$P1N");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("a b"), "a b");
}

TEST(TextUtils, NumberParsingIsStrictAndLocaleIndependent) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"1.5", 1.5},       {"-2", -2.0},          {"+3e2", 300.0},        {"1,5", std::nullopt},
               {"", std::nullopt}, {"abc", std::nullopt}, {"4.0 ", std::nullopt}, {"1e999", HUGE_VAL}};
  // Parsing accepts a sign and an exponent but refuses a comma as the decimal mark, trailing
  // blanks and empty text. An overflowing exponent such as 1e999 gives HUGE_VAL rather than no
  // value.
  for (const auto& c : cases) EXPECT_EQ(ParseDouble(c.text), c.value) << c.text;
  EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
  EXPECT_EQ(ParseInt32("2147483648"), std::nullopt);
  // IntOr accepts "  42 " although ParseDouble refuses "4.0 ", so it trims the text before its
  // strict parse. "4.2" is no integer and yields the fallback.
  EXPECT_EQ(IntOr("  42 ", 0), 42);
  EXPECT_EQ(IntOr("4.2", -1), -1);
}

TEST(TextUtils, GeneralFormatMatchesTheFifteenDigitRules) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{4, "4"},
               {0.1, "0.1"},
               {-2.5, "-2.5"},
               {1e-5, "0.00001"},
               {1e-6, "1E-6"},
               {1.5e20, "1.5E20"},
               {123456789012345.0, "123456789012345"},
               {1e15, "1E15"},
               {0.30000000000000004, "0.3"},
               {0, "0"}};
  // Plain notation reaches down to 1e-5 and up to fifteen digits. 1e-6 and 1e15 switch to an E
  // exponent, and 0.30000000000000004 comes out as 0.3 at fifteen significant digits.
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.v), c.text) << c.v;
}

TEST(TextUtils, AnsiBytesDecodeToUtf8AndBack) {
  const std::string ansi = "\xAA\x80 caf\xE9";  // feminine ordinal, euro sign, e acute
  const std::string utf8 = DecodeAnsi(ansi);
  EXPECT_EQ(utf8, "\xC2\xAA\xE2\x82\xAC caf\xC3\xA9");
  EXPECT_EQ(EncodeAnsi(utf8), ansi);
  EXPECT_EQ(EncodeAnsi("\xE4\xB8\xAD"), "?");  // not in the code page
  EXPECT_EQ(DecodeTextFile(ansi), utf8);       // invalid UTF-8 falls back to the code page
  EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBFok"), "ok");
}

TEST(TextUtils, Utf16RoundTripKeepsSupplementaryCharacters) {
  const std::string s = "A\xC3\xA9\xF0\x9F\x98\x80";  // A, e acute, an emoji (surrogate pair)
  const std::u16string u = Utf8ToUtf16(s);
  // One unit each for A and e acute, and two for the emoji.
  EXPECT_EQ(u.size(), 4u);
  EXPECT_EQ(Utf16ToUtf8(u), s);
}

TEST(TextUtils, RoundingSendsHalvesToEven) {
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(1.5), 2);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.6), 3);
  // Results beyond the int64 range clamp to its ends, and NaN gives 0.
  EXPECT_EQ(RoundHalfEven(1.09277e24), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(RoundHalfEven(-1e300), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
}

}  // namespace
}  // namespace quorix
