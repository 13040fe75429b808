#pragma once
// Faster decoding of the most common DATA layouts: runs of adjacent 16-bit integer columns (8 or 4)
// or 32-bit float columns (4), turned from event rows into parameter columns with SSE2 transposes.
// The results are the same as those of the column-by-column decoder.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fcs/event_decoder.h"

namespace quorix {

// Decodes `count` events of the columns plans[first], plans[first + 1], ... into out[column] when they
// form a run this decoder handles; returns the number of columns done (0: none, decode them one by
// one).
size_t DecodeColumnTile(const std::vector<TColumnPlan>& plans, size_t first, const uint8_t* src,
                        int64_t count, int64_t stride, float* const* out);

}  // namespace quorix
