#pragma once
// The number of the marker dialog ("Add Marker"): a mantissa and a power of ten typed as two texts.

#include <string_view>

namespace quorix {

// mantissa x 10^exponent, each read as a decimal number with "."; a text that is no number counts
// as 0, and so does a product too large for a double.
double MarkerNumber(std::string_view mantissa, std::string_view exponent);

}  // namespace quorix
