#pragma once
// Field encodings of the gate records: int32 and uint32 whose short read is "Stream Read Error",
// strings cut to what the stream still holds, counted double arrays and bool matrices. Counts are
// checked against the bytes that remain before anything is allocated.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infra/binary_stream.h"

namespace quorix {

using TBoolMatrix = std::vector<std::vector<bool>>;  // [row][column]

int32_t ReadGateInt32(TByteReader& r);
uint32_t ReadGateUInt32(TByteReader& r);
// int32 count of UTF-16 units, then the units; a count beyond the stream takes what remains
// (a negative count reads as empty).
std::string ReadGateString(TByteReader& r);
// int32 count, then count doubles. Fewer than 4 bytes left: an empty array, nothing read. A negative
// count or fewer bytes than count doubles need: "Stream Read Error".
std::vector<double> ReadDoubleArray(TByteReader& r);
void WriteDoubleArray(TByteWriter& w, const std::vector<double>& a);
// int32 row count, then per row an int32 count and that many bool bytes.
TBoolMatrix ReadBoolMatrix(TByteReader& r);
void WriteBoolMatrix(TByteWriter& w, const TBoolMatrix& m);

}  // namespace quorix
