// TScale::ScaleValues: a column of values through the scale. Hyperlog (the default kind of
// logarithmic parameters) costs a libm log10 per value, most of the time of building a plate's
// display matrix. Here eight values at a time go through the same arithmetic up to the logarithm
// (the same operations in the same order, each rounded the same way), and the logarithm is taken
// by a series whose error is far below the margin kept: a result is used only when every double
// within 2^-40 of it (relative) rounds to the same single, which makes it the single that std::log10
// gives as well. Values near a rounding boundary (a few in a million), and everything that is not
// a finite non-zero value, take the scalar path.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "scales/scale.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorix {

#if defined(__SSE2__)

namespace {

// Eight lanes: each operation becomes four SSE2 (or two AVX) instructions on independent registers,
// so the long chain of the logarithm runs four times side by side.
constexpr size_t kLanes = 8;
typedef double TDoubles __attribute__((vector_size(8 * kLanes)));
typedef int64_t TInts __attribute__((vector_size(8 * kLanes)));
typedef uint64_t TBits __attribute__((vector_size(8 * kLanes)));
typedef float TFloats __attribute__((vector_size(4 * kLanes)));
typedef uint32_t TFloatBits __attribute__((vector_size(4 * kLanes)));
typedef int32_t TFloatInts __attribute__((vector_size(4 * kLanes)));

constexpr double kLn2Hi = 0x1.62e42fefa3800p-1;  // ln 2 with 11 trailing zero bits: e kLn2Hi is exact
constexpr double kLn2Lo = 0x1.ef35793c76730p-45;
constexpr double kInvLn10 = 0x1.bcb7b1526e50ep-2;
// Both this logarithm (below 2^-43 relative) and std::log10 (a few units of 2^-53) are within
// kMargin (relative) of the exact value.
constexpr double kMargin = 0x1p-40;

// Same bits, another type (a builtin, so wide vectors never cross a function boundary).
#define QUORIX_AS(T, v) __builtin_bit_cast(T, v)

// In place (wide vectors are passed by reference: their by-value ABI depends on the target).
inline void Sqrt(TDoubles& v) {
  __m128d h[kLanes / 2];
  std::memcpy(h, &v, sizeof h);
  for (auto& x : h) x = _mm_sqrt_pd(x);
  std::memcpy(&v, h, sizeof v);
}

// ln q for normal q >= 1, as q = 2^e m with m in [1, 2) and m = (1 + r) / c: c is 1 over the middle
// of the 256th of [1, 2) that holds m (1 for the first, so that r = m - 1 is exact near q = 1),
// ln m = -ln c + log1p(r) with |r| < 2^-8, log1p to r^8 (the rest below 2^-66 of r). The error
// stays below 2^-50 relative for e > 0 or m < 1 + 1/256, and below 2^-51 absolute otherwise, where
// ln q >= 2^-8: below 2^-43 relative.
constexpr int kTableBits = 8;
constexpr int kTableSize = 1 << kTableBits;
struct TLnTable {
  double c[kTableSize];    // 1 / (1 + (i + 0.5) / 256); c[0] = 1
  double lnc[kTableSize];  // -ln c
  TLnTable() {
    for (int i = 0; i < kTableSize; ++i) {
      c[i] = i == 0 ? 1.0 : 1 / (1 + (i + 0.5) / kTableSize);
      lnc[i] = -std::log(c[i]);
    }
  }
};
const TLnTable kLnTable;

inline void Ln(const TDoubles& q, TDoubles& ln) {
  const TBits bits = QUORIX_AS(TBits, q);
  const TInts e = QUORIX_AS(TInts, bits >> 52) - 1023;
  const TDoubles m = QUORIX_AS(TDoubles, (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const TBits i = (bits >> (52 - kTableBits)) & (kTableSize - 1u);
  TDoubles c, lnc, de;
  for (size_t k = 0; k < kLanes; ++k) {
    c[k] = kLnTable.c[i[k]];
    lnc[k] = kLnTable.lnc[i[k]];
    de[k] = static_cast<double>(e[k]);
  }
  const TDoubles r = m * c - 1;  // m c is within 2^-8 of 1, so the subtraction is exact
  // log1p(r) = r - r^2/2 + r^3/3 - ... - r^8/8
  TDoubles p = TDoubles{} - 1.0 / 8;
  for (double k : {1.0 / 7, -1.0 / 6, 1.0 / 5, -1.0 / 4, 1.0 / 3, -1.0 / 2}) p = k + r * p;
  const TDoubles log1p = r + r * (r * p);
  ln = de * kLn2Hi + (de * kLn2Lo + (lnc + log1p));
}

inline bool AllSet(const TFloatInts& a) {
  __m128i h[kLanes / 4];
  std::memcpy(h, &a, sizeof h);
  __m128i all = h[0];
  for (size_t k = 1; k < kLanes / 4; ++k) all = _mm_and_si128(all, h[k]);
  return _mm_movemask_ps(_mm_castsi128_ps(all)) == 0xF;
}

// Eight hyperlog values of finite non-zero x; `exact` is set where the result is certain.
inline void Hyperlog(const TFloats& x, double w, TFloats& result, TFloatInts& exact) {
  const TDoubles xd = __builtin_convertvector(x, TDoubles);
  const TDoubles a = QUORIX_AS(TDoubles, QUORIX_AS(TBits, xd) & 0x7FFFFFFFFFFFFFFFull);
  TDoubles q;
  TDoubles root = w != 0 ? xd * xd + 4 * w * w : xd * xd + 1;
  Sqrt(root);
  if (w != 0)
    q = (a + root) / (2 * w);  // |x| + sqrt(x x + 4 w w), over 2 w
  else
    q = a + root;  // x + sqrt(x x + 1); for x < 0 sqrt(x x + 1) - x is the same sum
  TDoubles l;
  Ln(q, l);
  l *= kInvLn10;
  // Rounding is monotonic: when both ends of [l - d, l + d] round to the same single, everything
  // between them does.
  const TDoubles d = l * kMargin;
  const TFloats f = __builtin_convertvector(l - d, TFloats);
  const TFloats g = __builtin_convertvector(l + d, TFloats);
  // q is at least 1 for every width w >= 0; a negative, infinite or NaN q (an odd stored width)
  // leaves the value to the scalar path.
  const TInts sane = (q >= 1) & (q <= 0x1.fffffffffffffp+1023);
  exact = (QUORIX_AS(TFloatInts, f) == QUORIX_AS(TFloatInts, g)) & (f > 0.0f) &
          __builtin_convertvector(sane, TFloatInts);
  result = x < 0.0f ? -f : f;
}

}  // namespace

void TScale::ScaleValues(const float* in, float* out, size_t n) const {
  size_t i = 0;
  if (Kind == stHyperlog) {
    const double w = Width;
    for (; i + kLanes <= n; i += kLanes) {
      TFloats x;
      std::memcpy(&x, in + i, sizeof x);
      TFloatInts exact;
      TFloats r;
      Hyperlog(x, w, r, exact);
      // Finite and non-zero, as the lanes assume: 0 < |x| < infinity, compared as bits.
      const TFloatBits a = QUORIX_AS(TFloatBits, x) & 0x7FFFFFFFu;
      const TFloatInts usual = (a != 0u) & (a < 0x7F800000u);
      exact &= usual;
      if (AllSet(exact)) {
        std::memcpy(out + i, &r, sizeof r);
        continue;
      }
      for (size_t k = 0; k < kLanes; ++k) out[i + k] = exact[k] ? r[k] : Scale(x[k]);
    }
  }
  for (; i < n; ++i) out[i] = Scale(in[i]);
}

#else

void TScale::ScaleValues(const float* in, float* out, size_t n) const {
  for (size_t i = 0; i < n; ++i) out[i] = Scale(in[i]);
}

#endif

}  // namespace quorix
