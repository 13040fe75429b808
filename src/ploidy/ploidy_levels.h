#pragma once
// Ploidy level assignment arithmetic: the eleven levels, their colours, the table of expected
// positions built from a reference 2C position, the conversion of ranges between display and
// linear units, and the choice of the diploid band from a typed peak number.

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "infra/canvas.h"
#include "plate_layout/nwell_plate.h"

namespace quorix {

inline constexpr std::array<int32_t, kPloidyBandCount> PloidyLevels = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64};

// A text typed into a number field that is no number (raised where the window would show the
// conversion error in the error box).
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The trimmed text as a number; EConvertError "'text' is not a valid number" otherwise.
double StrToFloat(std::string_view text);

// Colour of ploidy level L: entry (L - 1) of the 28-entry ploidy palette, wrapping both ways
// (level 29 uses entry 0, level 0 entry 27), alpha 0xFF.
TColor32 PloidyColor(int32_t level);

// The table method's ranges in linear units: reference 2C position r and range fraction p
// (0.2 for 20 %): c = L * r / 2, x2 = (1 + p) c, x1 = (1 - p) c for the first level and the
// previous x2 after it.
TPloidyRanges TableRangesLinear(double reference, double fraction);

// Each x1, c and x2 passed through `convert` (linear -> display or back); Number kept.
TPloidyRanges ConvertRanges(const TPloidyRanges& ranges, const std::function<double(double)>& convert);

// The value of the first run of decimal digits of `name` (0 when it has none).
int64_t FirstDigitRun(std::string_view name);

// The band chosen by "Default Diploid Peak Number": when the text is not blank and holds only
// decimal digits (no blanks either), the index of the first name whose first digit run equals
// its value; -1 otherwise.
int32_t DefaultDiploidPeakIndex(std::string_view text, const std::vector<std::string>& names);

// v rounded to `decimals` decimals, halves away from zero, as the shortest text of that value.
std::string FormatRoundedAway(double v, int decimals);
// The same rounding with halves to even ("Ratio", "CV" and the other hybrid table numbers).
std::string FormatRoundedEven(double v, int decimals);

// The ranges grid of the page: per level column the title ("C" + level, empty when Number is 0)
// and the rows "Mean", "Low", "High" (c, x1, x2 of linear ranges, 2 decimals, halves away from
// zero; empty when Number is 0).
struct TRangesGrid {
  std::array<std::string, kPloidyBandCount> Titles;
  std::array<std::array<std::string, kPloidyBandCount>, 3> Cells;  // [row][column]
};
TRangesGrid ShowRanges(const TPloidyRanges& linear);

}  // namespace quorix
