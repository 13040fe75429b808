#include "fcs/event_decoder.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "fcs/event_tiles.h"
#include "infra/text_utils.h"

namespace quorix {

namespace {

template <typename T>
inline T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

inline float Finite(float f) { return std::isfinite(f) ? f : 0.0f; }

inline uint64_t Arrange(const uint8_t* p, int32_t width, const std::array<uint8_t, 8>& order) {
  uint64_t v = 0;
  for (int32_t i = 0; i < width; ++i) v |= uint64_t{p[i]} << (8 * order[static_cast<size_t>(i)]);
  return v;
}

inline float AsciiValue(const uint8_t* p, int32_t width) {
  const std::string_view text(reinterpret_cast<const char*>(p), static_cast<size_t>(width));
  return static_cast<float>(ParseInt64(TrimView(text)).value_or(0));
}

// Rounded, low 6 bits kept (0..63).
inline float PrismValue(float v) {
  if (!(std::fabs(v) < 9.0e18f)) return 0.0f;
  return static_cast<float>(RoundHalfEven(v) & 63);
}

// Writes decoded values to memory that exists.
struct TToMemory {
  float* dst;
  template <typename Fn>
  void operator()(const uint8_t* p, int64_t count, int64_t stride, Fn fn) const {
    for (int64_t e = 0; e < count; ++e) dst[e] = fn(p + e * stride);
  }
};

bool IsIdentity(const std::array<uint8_t, 8>& o, int32_t width) {
  for (int32_t i = 0; i < width; ++i)
    if (o[static_cast<size_t>(i)] != i) return false;
  return true;
}

bool IsReversed(const std::array<uint8_t, 8>& o, int32_t width) {
  for (int32_t i = 0; i < width; ++i)
    if (o[static_cast<size_t>(i)] != width - 1 - i) return false;
  return true;
}

TValueKind IntKind(int32_t width, const std::array<uint8_t, 8>& o) {
  if (width <= 0 || width > 8) return TValueKind::kZero;
  if (width == 1) return TValueKind::kIntLE1;
  if (width == 2) return IsIdentity(o, 2) ? TValueKind::kIntLE2 : TValueKind::kIntBE2;
  if (width == 4 && IsIdentity(o, 4)) return TValueKind::kIntLE4;
  if (width == 4 && IsReversed(o, 4)) return TValueKind::kIntBE4;
  return TValueKind::kIntAny;
}

}  // namespace

std::array<uint8_t, 8> TEventDecoder::ByteOrderFor(const TText& text, int32_t width) {
  std::array<uint8_t, 8> o{0, 1, 2, 3, 4, 5, 6, 7};
  if (width <= 1 || width > 8) return o;
  if (text.ByteCountGiven >= width) {
    // The written order ranks the bytes: the smallest entry is the least significant byte.
    for (int32_t i = 0; i < width; ++i) {
      int32_t rank = 0;
      for (int32_t j = 0; j < width; ++j) {
        const int32_t a = text.ByteOrd[static_cast<size_t>(j)], b = text.ByteOrd[static_cast<size_t>(i)];
        if (a < b || (a == b && j < i)) ++rank;
      }
      o[static_cast<size_t>(i)] = static_cast<uint8_t>(rank);
    }
  } else {
    // Fewer entries than the value is wide: the order only tells the endianness.
    for (int32_t i = 0; i < width; ++i)
      o[static_cast<size_t>(i)] = static_cast<uint8_t>(text.LittleEndian ? i : width - 1 - i);
  }
  return o;
}

TEventDecoder::TEventDecoder(const TText& text, const std::vector<int32_t>& kept) {
  const auto& pars = text.FilePars();
  const bool listMode = text.Mode == u'L';
  int64_t offset = 0;
  all_.reserve(pars.size());
  for (const TPar& p : pars) {
    TColumnPlan c;
    c.offset = offset;
    c.prism = p.name == "PRISM";
    c.mask = listMode ? static_cast<uint64_t>(p.mask) : ~uint64_t{0};
    const char16_t type = text.MixedDataType ? p.DataType : text.DataType;
    if (!text.MixedDataType && type == u'F') {
      c.width = 4;
    } else if (!text.MixedDataType && type == u'D') {
      c.width = 8;
    } else if (type == u'I' || type == u'F' || type == u'D') {
      c.width = p.bytes;
    } else {
      c.width = p.bits;
    }
    c.order = ByteOrderFor(text, c.width);
    if (type == u'I') {
      c.kind = IntKind(c.width, c.order);
    } else if (type == u'F') {
      if (c.width == 4 && IsIdentity(c.order, 4))
        c.kind = TValueKind::kFloatLE;
      else if (c.width == 4 && IsReversed(c.order, 4))
        c.kind = TValueKind::kFloatBE;
      else
        c.kind = c.width >= 1 && c.width <= 8 ? TValueKind::kFloatAny : TValueKind::kZero;
    } else if (type == u'D') {
      if (c.width == 8 && IsIdentity(c.order, 8))
        c.kind = TValueKind::kDoubleLE;
      else if (c.width == 8 && IsReversed(c.order, 8))
        c.kind = TValueKind::kDoubleBE;
      else
        c.kind = c.width >= 1 && c.width <= 8 ? TValueKind::kDoubleAny : TValueKind::kZero;
    } else {
      c.kind = c.width > 0 ? TValueKind::kAscii : TValueKind::kZero;
    }
    offset += c.width;
    all_.push_back(c);
  }
  eventBytes_ = offset;
  for (size_t j = 0; j < kept.size(); ++j) {
    TColumnPlan c = all_[static_cast<size_t>(kept[j])];
    c.column = static_cast<int32_t>(j);
    columns_.push_back(c);
  }
}

namespace {

// One column of `count` events, `stride` bytes apart, from `p` (the column's first byte), to `out`.
template <typename Out>
void DecodeColumn(const TColumnPlan& c, const uint8_t* p, int64_t count, int64_t stride, const Out& out) {
  switch (c.kind) {
    case TValueKind::kZero:
      out(p, count, stride, [](const uint8_t*) { return 0.0f; });
      break;
    case TValueKind::kIntLE1: {
      const auto m = static_cast<uint8_t>(c.mask);
      out(p, count, stride, [m](const uint8_t* q) { return static_cast<float>(*q & m); });
      break;
    }
    case TValueKind::kIntLE2: {
      const auto m = static_cast<uint16_t>(c.mask);
      out(p, count, stride, [m](const uint8_t* q) { return static_cast<float>(Load<uint16_t>(q) & m); });
      break;
    }
    case TValueKind::kIntBE2: {
      const auto m = static_cast<uint16_t>(c.mask);
      out(p, count, stride,
          [m](const uint8_t* q) { return static_cast<float>(__builtin_bswap16(Load<uint16_t>(q)) & m); });
      break;
    }
    case TValueKind::kIntLE4: {
      const auto m = static_cast<uint32_t>(c.mask);
      out(p, count, stride, [m](const uint8_t* q) { return static_cast<float>(Load<uint32_t>(q) & m); });
      break;
    }
    case TValueKind::kIntBE4: {
      const auto m = static_cast<uint32_t>(c.mask);
      out(p, count, stride,
          [m](const uint8_t* q) { return static_cast<float>(__builtin_bswap32(Load<uint32_t>(q)) & m); });
      break;
    }
    case TValueKind::kIntAny: {
      const uint64_t m = c.mask;
      const int32_t w = c.width;
      const auto order = c.order;
      out(p, count, stride,
          [m, w, order](const uint8_t* q) { return static_cast<float>(Arrange(q, w, order) & m); });
      break;
    }
    case TValueKind::kFloatLE:
      out(p, count, stride, [](const uint8_t* q) { return Finite(Load<float>(q)); });
      break;
    case TValueKind::kFloatBE:
      out(p, count, stride, [](const uint8_t* q) {
        const uint32_t u = __builtin_bswap32(Load<uint32_t>(q));
        float f;
        std::memcpy(&f, &u, 4);
        return Finite(f);
      });
      break;
    case TValueKind::kFloatAny: {
      const int32_t w = c.width;
      const auto order = c.order;
      out(p, count, stride, [w, order](const uint8_t* q) {
        const auto u = static_cast<uint32_t>(Arrange(q, w, order));
        float f;
        std::memcpy(&f, &u, 4);
        return Finite(f);
      });
      break;
    }
    case TValueKind::kDoubleLE:
      out(p, count, stride, [](const uint8_t* q) { return Finite(static_cast<float>(Load<double>(q))); });
      break;
    case TValueKind::kDoubleBE:
      out(p, count, stride, [](const uint8_t* q) {
        const uint64_t u = __builtin_bswap64(Load<uint64_t>(q));
        double d;
        std::memcpy(&d, &u, 8);
        return Finite(static_cast<float>(d));
      });
      break;
    case TValueKind::kDoubleAny: {
      const int32_t w = c.width;
      const auto order = c.order;
      out(p, count, stride, [w, order](const uint8_t* q) {
        const uint64_t u = Arrange(q, w, order);
        double d;
        std::memcpy(&d, &u, 8);
        return Finite(static_cast<float>(d));
      });
      break;
    }
    case TValueKind::kAscii: {
      const int32_t w = c.width;
      out(p, count, stride, [w](const uint8_t* q) { return AsciiValue(q, w); });
      break;
    }
  }
}

}  // namespace

void TEventDecoder::DecodeBlock(const uint8_t* src, int64_t count, float* const* out) const {
  if (count <= 0) return;
  for (size_t i = 0; i < columns_.size();) {
    if (const size_t done = DecodeColumnTile(columns_, i, src, count, eventBytes_, out)) {
      i += done;
      continue;
    }
    const TColumnPlan& c = columns_[i++];
    float* dst = out[static_cast<size_t>(c.column)];
    DecodeColumn(c, src + c.offset, count, eventBytes_ > 0 ? eventBytes_ : 1, TToMemory{dst});
    if (c.prism)
      for (int64_t e = 0; e < count; ++e) dst[e] = PrismValue(dst[e]);
  }
}

float TEventDecoder::DecodeOne(const uint8_t* src, int32_t par) const {
  const TColumnPlan& c = all_[static_cast<size_t>(par)];
  float v = 0;
  DecodeColumn(c, src, 1, 0, TToMemory{&v});
  return c.prism ? PrismValue(v) : v;
}

}  // namespace quorix
