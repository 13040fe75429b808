/*
 * Formatting, parsing and table arithmetic for ploidy level assignment. The range table is built
 * in linear units from a reference 2C position, and ShowRanges turns such a table into the page's
 * text grid. FirstDigitRun links a typed peak number to band names.
 */
#include "ploidy/ploidy_levels.h"

#include <cctype>
#include <cmath>

#include "infra/text_utils.h"

namespace quorix {

namespace {

constexpr std::array<uint32_t, 28> kPloidyPalette = {
    0xFFFFFF, 0xFFFF00, 0x0DBCFF, 0xFF88FF, 0xB0B0FF, 0xFF00FF, 0xE4E4E4, 0x0000B0, 0x00BABA, 0x00B000,
    0xB0B000, 0xFF8484, 0xB000B0, 0xBABABA, 0x000087, 0x008787, 0x008700, 0x878700, 0xFF4949, 0x870087,
    0x878787, 0x000055, 0x005454, 0x005500, 0x555500, 0xFF0000, 0x550055, 0xFF5454};

// Scales to the decimals, rounds, and scales back. nearbyint rounds to even under the default
// rounding mode, while round takes halves away from zero: 0.125 at 2 decimals is 12.5 scaled,
// giving 0.12 or 0.13.
double Scaled(double v, int decimals, bool halvesEven) {
  const double f = std::pow(10.0, decimals);
  const double s = v * f;
  return (halvesEven ? std::nearbyint(s) : std::round(s)) / f;
}

}  // namespace

double StrToFloat(std::string_view text) {
  const auto v = ParseDouble(TrimView(text));
  // The message quotes the text as typed, not the trimmed text that was parsed.
  if (!v) throw EConvertError("'" + std::string(text) + "' is not a valid number");
  return *v;
}

TColor32 PloidyColor(int32_t level) {
  const int64_t k = int64_t(level) - 1;
  const int64_t n = int64_t(kPloidyPalette.size());
  // C++ % keeps the sign of k, so negative k is folded back from the top. Level -27 gives k = -28
  // and 28 + (-27 % 28) - 1 = 0, the same entry as level 1.
  const int64_t i = k >= 0 ? k % n : n + ((k + 1) % n) - 1;
  return 0xFF000000u | kPloidyPalette[size_t(i)];
}

TPloidyRanges TableRangesLinear(double reference, double fraction) {
  TPloidyRanges r{};
  const double h = reference / 2;
  for (size_t i = 0; i < kPloidyBandCount; ++i) {
    // With reference 100 and fraction 0.2, h is 50. Level 1 spans 40..50..60 and level 2 spans
    // 60..100..120, since each x1 after the first is the previous x2. The bands touch without
    // gaps.
    const double c = PloidyLevels[i] * h;
    r[i].c = c;
    r[i].x1 = i == 0 ? (1 - fraction) * c : r[i - 1].x2;
    r[i].x2 = (1 + fraction) * c;
    r[i].Number = PloidyLevels[i];
  }
  return r;
}

TPloidyRanges ConvertRanges(const TPloidyRanges& ranges, const std::function<double(double)>& convert) {
  TPloidyRanges r = ranges;
  for (auto& b : r) {
    b.x1 = convert(b.x1);
    b.c = convert(b.c);
    b.x2 = convert(b.x2);
  }
  return r;
}

int64_t FirstDigitRun(std::string_view name) {
  size_t i = 0;
  while (i < name.size() && !std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  int64_t v = 0;
  // Digits beyond what fits can never equal a typed peak number that fits; stop growing there.
  for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
    if (v < (int64_t(1) << 50)) v = v * 10 + (name[i] - '0');
  return v;
}

int32_t DefaultDiploidPeakIndex(std::string_view text, const std::vector<std::string>& names) {
  if (TrimView(text).empty()) return -1;
  // Any blank or sign fails here, even though the trimmed text is what was checked for emptiness.
  // All-digit text is read whole by FirstDigitRun.
  for (char ch : text)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return -1;
  const int64_t n = FirstDigitRun(text);
  for (size_t i = 0; i < names.size(); ++i)
    if (FirstDigitRun(names[i]) == n) return int32_t(i);
  return -1;
}

std::string FormatRoundedAway(double v, int decimals) { return FormatGeneral(Scaled(v, decimals, false)); }

std::string FormatRoundedEven(double v, int decimals) { return FormatGeneral(Scaled(v, decimals, true)); }

TRangesGrid ShowRanges(const TPloidyRanges& linear) {
  TRangesGrid g;
  for (size_t i = 0; i < kPloidyBandCount; ++i) {
    const TPloidyBand& b = linear[i];
    // Levels with Number 0 keep their empty title and cells.
    if (b.Number == 0) continue;
    g.Titles[i] = "C" + std::to_string(b.Number);
    g.Cells[0][i] = FormatRoundedAway(b.c, 2);
    g.Cells[1][i] = FormatRoundedAway(b.x1, 2);
    g.Cells[2][i] = FormatRoundedAway(b.x2, 2);
  }
  return g;
}

}  // namespace quorix
