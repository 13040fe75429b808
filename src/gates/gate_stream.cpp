/*
 * Reads and writes the field encodings of the gate records over the byte reader and writer.
 * Fixed-width integers throw EStreamReadError on a short read, and strings arrive as UTF-16 units
 * that are converted to UTF-8. Double arrays and bool matrices carry counts that are checked
 * against the remaining bytes before anything is allocated. Each writer produces the layout its
 * reader consumes.
 */
#include "gates/gate_stream.h"

#include "infra/text_utils.h"

namespace quorix {

int32_t ReadGateInt32(TByteReader& r) {
  if (r.Remaining() < 4) throw EStreamReadError(kStreamReadError);
  return r.ReadInt32();
}

uint32_t ReadGateUInt32(TByteReader& r) {
  if (r.Remaining() < 4) throw EStreamReadError(kStreamReadError);
  return r.ReadUInt32();
}

std::string ReadGateString(TByteReader& r) {
  const int32_t n = ReadGateInt32(r);
  // A zero or negative count gives an empty string, and only the count itself is consumed.
  if (n <= 0) return {};
  // A count beyond the stream is cut to the whole units left. For example, with 5 bytes left and n
  // = 10, units = 2, and the fifth byte is skipped below.
  const size_t units = std::min(static_cast<size_t>(n), r.Remaining() / 2);
  std::u16string u(units, u'\0');
  for (size_t i = 0; i < units; ++i) u[i] = static_cast<char16_t>(r.ReadUInt16());
  // An odd byte left over belongs to the cut string, as a short read would have consumed it.
  if (units < static_cast<size_t>(n) && r.Remaining() == 1) r.Skip(1);
  return Utf16ToUtf8(u);
}

std::vector<double> ReadDoubleArray(TByteReader& r) {
  if (r.Remaining() < 4) return {};
  const int32_t n = r.ReadInt32();
  // This is checked before the vector is sized, so no count can allocate more than the stream
  // could fill. With 20 bytes left, at most 2 doubles are accepted.
  if (n < 0 || static_cast<size_t>(n) > r.Remaining() / 8) throw EStreamReadError(kStreamReadError);
  std::vector<double> a(static_cast<size_t>(n));
  for (double& v : a) v = r.ReadDouble();
  return a;
}

void WriteDoubleArray(TByteWriter& w, const std::vector<double>& a) {
  // The size is narrowed to int32 to match the count that ReadDoubleArray reads.
  w.WriteInt32(static_cast<int32_t>(a.size()));
  for (double v : a) w.WriteDouble(v);
}

TBoolMatrix ReadBoolMatrix(TByteReader& r) {
  const int32_t rows = ReadGateInt32(r);
  // Every row needs at least its own count.
  if (rows < 0 || static_cast<size_t>(rows) > r.Remaining() / 4) throw EStreamReadError(kStreamReadError);
  TBoolMatrix m(static_cast<size_t>(rows));
  for (auto& row : m) {
    const int32_t n = ReadGateInt32(r);
    // Each bool takes one byte, so a row's count may not exceed the bytes left.
    if (n < 0 || static_cast<size_t>(n) > r.Remaining()) throw EStreamReadError(kStreamReadError);
    row.resize(static_cast<size_t>(n));
    for (int32_t c = 0; c < n; ++c) row[static_cast<size_t>(c)] = r.ReadBool();
  }
  return m;
}

void WriteBoolMatrix(TByteWriter& w, const TBoolMatrix& m) {
  w.WriteInt32(static_cast<int32_t>(m.size()));
  for (const auto& row : m) {
    w.WriteInt32(static_cast<int32_t>(row.size()));
    for (bool b : row) w.WriteBool(b);
  }
}

}  // namespace quorix
