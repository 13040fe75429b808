#include "fcs/event_tiles.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace quorix {

#if defined(__SSE2__)

namespace {

// n columns from `first` of one kind, `width` bytes each, one after the other in the event.
bool IsRun(const std::vector<TColumnPlan>& plans, size_t first, size_t n, int64_t width) {
  if (first + n > plans.size()) return false;
  for (size_t j = 0; j < n; ++j) {
    const TColumnPlan& c = plans[first + j];
    if (c.kind != plans[first].kind || c.prism ||
        c.offset != plans[first].offset + static_cast<int64_t>(j) * width)
      return false;
  }
  return true;
}

// Where each of the N columns' values go.
template <size_t N>
void Targets(const std::vector<TColumnPlan>& plans, size_t first, float* const* out, float* (&dst)[N]) {
  for (size_t j = 0; j < N; ++j) dst[j] = out[static_cast<size_t>(plans[first + j].column)];
}

// N (8 or 4) adjacent 16-bit columns, 8 events at a time: an 8 x N transpose of 16-bit lanes.
template <size_t N>
void Int16Tile(const std::vector<TColumnPlan>& plans, size_t first, const uint8_t* src, int64_t count,
               int64_t stride, float* const* out) {
  const bool bigEndian = plans[first].kind == TValueKind::kIntBE2;
  const uint8_t* base = src + plans[first].offset;
  float* dst[N];
  Targets(plans, first, out, dst);
  uint16_t masks[N];
  __m128i m[N];
  for (size_t j = 0; j < N; ++j) {
    masks[j] = static_cast<uint16_t>(plans[first + j].mask);
    m[j] = _mm_set1_epi16(static_cast<short>(masks[j]));
  }
  const __m128i zero = _mm_setzero_si128();
  const int64_t full = count / 8 * 8;
  for (int64_t e = 0; e < full; e += 8) {
    __m128i r[8];
    for (int k = 0; k < 8; ++k) {
      const auto* p = reinterpret_cast<const __m128i*>(base + (e + k) * stride);
      r[k] = N == 8 ? _mm_loadu_si128(p) : _mm_loadl_epi64(p);
    }
    __m128i col[8];
    const __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t2 = _mm_unpacklo_epi16(r[2], r[3]);
    const __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]), t6 = _mm_unpacklo_epi16(r[6], r[7]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
    col[0] = _mm_unpacklo_epi64(u0, u4);
    col[1] = _mm_unpackhi_epi64(u0, u4);
    col[2] = _mm_unpacklo_epi64(u1, u5);
    col[3] = _mm_unpackhi_epi64(u1, u5);
    if constexpr (N == 8) {
      const __m128i t1 = _mm_unpackhi_epi16(r[0], r[1]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
      const __m128i t5 = _mm_unpackhi_epi16(r[4], r[5]), t7 = _mm_unpackhi_epi16(r[6], r[7]);
      const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
      const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
      col[4] = _mm_unpacklo_epi64(u2, u6);
      col[5] = _mm_unpackhi_epi64(u2, u6);
      col[6] = _mm_unpacklo_epi64(u3, u7);
      col[7] = _mm_unpackhi_epi64(u3, u7);
    }
    for (size_t j = 0; j < N; ++j) {
      __m128i v = col[j];
      if (bigEndian) v = _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8));
      v = _mm_and_si128(v, m[j]);
      _mm_storeu_ps(dst[j] + e, _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)));
      _mm_storeu_ps(dst[j] + e + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)));
    }
  }
  for (int64_t e = full; e < count; ++e)
    for (size_t j = 0; j < N; ++j) {
      uint16_t v;
      std::memcpy(&v, base + e * stride + 2 * static_cast<int64_t>(j), 2);
      if (bigEndian) v = __builtin_bswap16(v);
      dst[j][e] = static_cast<float>(v & masks[j]);
    }
}

// Four adjacent 32-bit float columns, 4 events at a time; non-finite values become 0.
void FloatTile(const std::vector<TColumnPlan>& plans, size_t first, const uint8_t* src, int64_t count,
               int64_t stride, float* const* out) {
  const bool bigEndian = plans[first].kind == TValueKind::kFloatBE;
  const uint8_t* base = src + plans[first].offset;
  float* dst[4];
  Targets(plans, first, out, dst);
  const __m128i exponent = _mm_set1_epi32(0x7f800000);
  const int64_t full = count / 4 * 4;
  for (int64_t e = 0; e < full; e += 4) {
    __m128 r0 = _mm_loadu_ps(reinterpret_cast<const float*>(base + e * stride));
    __m128 r1 = _mm_loadu_ps(reinterpret_cast<const float*>(base + (e + 1) * stride));
    __m128 r2 = _mm_loadu_ps(reinterpret_cast<const float*>(base + (e + 2) * stride));
    __m128 r3 = _mm_loadu_ps(reinterpret_cast<const float*>(base + (e + 3) * stride));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 rows[4] = {r0, r1, r2, r3};
    for (size_t j = 0; j < 4; ++j) {
      __m128i v = _mm_castps_si128(rows[j]);
      if (bigEndian) {
        v = _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8));  // bytes within 16-bit halves
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);   // then the halves
      }
      const __m128i nonFinite = _mm_cmpeq_epi32(_mm_and_si128(v, exponent), exponent);
      _mm_storeu_ps(dst[j] + e, _mm_castsi128_ps(_mm_andnot_si128(nonFinite, v)));
    }
  }
  for (int64_t e = full; e < count; ++e)
    for (size_t j = 0; j < 4; ++j) {
      uint32_t u;
      std::memcpy(&u, base + e * stride + 4 * static_cast<int64_t>(j), 4);
      if (bigEndian) u = __builtin_bswap32(u);
      if ((u & 0x7f800000u) == 0x7f800000u) u = 0;
      std::memcpy(&dst[j][e], &u, 4);
    }
}

}  // namespace

size_t DecodeColumnTile(const std::vector<TColumnPlan>& plans, size_t first, const uint8_t* src,
                        int64_t count, int64_t stride, float* const* out) {
  const TValueKind kind = plans[first].kind;
  if (kind == TValueKind::kIntLE2 || kind == TValueKind::kIntBE2) {
    if (IsRun(plans, first, 8, 2)) {
      Int16Tile<8>(plans, first, src, count, stride, out);
      return 8;
    }
    if (IsRun(plans, first, 4, 2)) {
      Int16Tile<4>(plans, first, src, count, stride, out);
      return 4;
    }
  } else if ((kind == TValueKind::kFloatLE || kind == TValueKind::kFloatBE) && IsRun(plans, first, 4, 4)) {
    FloatTile(plans, first, src, count, stride, out);
    return 4;
  }
  return 0;
}

#else

size_t DecodeColumnTile(const std::vector<TColumnPlan>&, size_t, const uint8_t*, int64_t, int64_t,
                        float* const*) {
  return 0;  // no SSE2: every column goes through the column-by-column decoder
}

#endif

}  // namespace quorix
