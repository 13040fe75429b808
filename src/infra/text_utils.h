#pragma once
// Locale-independent text helpers shared by every reader and writer: trimming, ASCII case rules,
// number text with "." as the decimal separator, and the code-page conversions of file formats.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

// Removes characters with codes up to 32 at both ends (the trimming rule of every file format).
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);

std::string UpperCase(std::string_view s);                         // ASCII letters only
std::string LowerCase(std::string_view s);                         // ASCII letters only
bool SameText(std::string_view a, std::string_view b);             // equal ignoring ASCII case
bool StartsWithText(std::string_view s, std::string_view prefix);  // ignoring ASCII case
bool ContainsText(std::string_view s, std::string_view part);      // ignoring ASCII case

std::vector<std::string> Split(std::string_view s, char sep, bool dropEmpty = false);
// Splits at LF, CRLF, LF CR and a lone CR; a break at the very end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text);

// Strict decimal conversions of already trimmed text: the whole text must be a number.
// Integers accept an optional sign; floating values use "." and an optional exponent.
std::optional<int32_t> ParseInt32(std::string_view s);
std::optional<int64_t> ParseInt64(std::string_view s);
std::optional<double> ParseDouble(std::string_view s);

// Trimmed conversions with a fallback for text that is absent or not a number.
int32_t IntOr(std::string_view s, int32_t fallback);
int64_t Int64Or(std::string_view s, int64_t fallback);
double DoubleOr(std::string_view s, double fallback);

// General number format: up to `precision` significant digits, fixed notation unless the exponent
// is below -5 or at least `precision`, then "d.dddE+-x" without exponent padding ("1E-6", "1.5E20").
std::string FormatGeneral(double v, int precision = 15);
// Shortest text that reads back to the same double ("0.1", "1e+300" style avoided: uses "E").
std::string FormatShortest(double v);
std::string FormatFixed(double v, int decimals);

// Windows-1252 bytes <-> UTF-8. Bytes 0x00-0x7F are unchanged; characters not in 1252 encode as '?'.
std::string DecodeAnsi(std::string_view bytes);
std::string EncodeAnsi(std::string_view utf8);
bool IsValidUtf8(std::string_view s);
// Text files of other programs: UTF-8 when valid (a BOM is dropped), else Windows-1252.
std::string DecodeTextFile(std::string_view bytes);

// UTF-8 <-> UTF-16 code units (stream strings are counted UTF-16).
std::u16string Utf8ToUtf16(std::string_view s);
// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t cp);
std::string Utf16ToUtf8(std::u16string_view s);

// Rounds to the nearest integer, halves to even (the default floating-point rounding mode); beyond
// the range of int64_t the nearest end, NaN 0.
int64_t RoundHalfEven(double v);

}  // namespace quorix
