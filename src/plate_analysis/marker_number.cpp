/*
 * Multiplies the trimmed mantissa by ten to the power of the trimmed exponent. An unreadable or
 * infinite part counts as 0: "2.5","3" gives 2500, and "2.5","x" gives 2.5.
 */
#include "plate_analysis/marker_number.h"

#include <cmath>

#include "infra/text_utils.h"

namespace quorix {

double MarkerNumber(std::string_view mantissa, std::string_view exponent) {
  auto number = [](std::string_view t) {
    const auto v = ParseDouble(TrimView(t));
    return v && std::isfinite(*v) ? *v : 0.0;
  };
  const double v = number(mantissa) * std::pow(10.0, number(exponent));
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace quorix
