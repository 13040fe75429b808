#include "fcs/column_stats.h"

#include <cstring>

namespace quorix {

namespace {

// Four-lane doubles and floats (GCC/Clang vector extensions: two SSE2 registers or one AVX register
// of doubles, one register of floats).
typedef double TDoubles __attribute__((vector_size(32)));
typedef float TFloats __attribute__((vector_size(16)));

// The loop is bound by the floating-point additions, so x86-64 gets an AVX2 version chosen at start
// when the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUORIX_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUORIX_AVX2_CLONES
#endif

// s + v, the rounding error of the addition added to c (TwoSum: the error term is exact).
template <class T>
inline void AddCompensated(T& s, T& c, const T& v) {
  const T t = s + v;
  const T b = t - s;
  c += (s - (t - b)) + (v - b);
  s = t;
}

}  // namespace

QUORIX_AVX2_CLONES TColumnStats ColumnStats(const float* values, size_t n) {
  TColumnStats r;
  if (n == 0) return r;
  // Sixteen values a step: four independent four-lane sums (the additions do not wait for each
  // other) with their compensations; min and max in float lanes.
  constexpr int kSums = 4;
  TDoubles s[kSums] = {}, c[kSums] = {};
  TFloats lo, hi;
  for (int k = 0; k < 4; ++k) lo[k] = hi[k] = values[0];
  size_t i = 0;
  for (; i + 4 * kSums <= n; i += 4 * kSums)
    for (int k = 0; k < kSums; ++k) {
      TFloats a;
      std::memcpy(&a, values + i + 4 * k, sizeof a);
      AddCompensated(s[k], c[k], __builtin_convertvector(a, TDoubles));
      lo = a < lo ? a : lo;
      hi = a > hi ? a : hi;
    }
  // The lanes, then the rest, into one compensated sum.
  double sum = 0, comp = 0;
  for (int k = 0; k < kSums; ++k)
    for (int l = 0; l < 4; ++l) {
      AddCompensated(sum, comp, s[k][l]);
      comp += c[k][l];
    }
  float mn = lo[0], mx = hi[0];
  for (int k = 1; k < 4; ++k) {
    mn = lo[k] < mn ? lo[k] : mn;
    mx = hi[k] > mx ? hi[k] : mx;
  }
  for (; i < n; ++i) {
    AddCompensated(sum, comp, static_cast<double>(values[i]));
    mn = values[i] < mn ? values[i] : mn;
    mx = values[i] > mx ? values[i] : mx;
  }
  r.Sum = sum + comp;
  r.Min = mn;
  r.Max = mx;
  return r;
}

}  // namespace quorix
