#include "fcs/column_stats.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace quorix {

namespace {

// Four-lane doubles and floats (GCC/Clang vector extensions: two SSE2 registers or one AVX register
// of doubles, one register of floats).
typedef double TDoubles __attribute__((vector_size(32)));
typedef float TFloats __attribute__((vector_size(16)));

// s + v, the rounding error of the addition added to c (TwoSum: the error term is exact).
template <class T>
inline void AddCompensated(T& s, T& c, const T& v) {
  const T t = s + v;
  const T b = t - s;
  c += (s - (t - b)) + (v - b);
  s = t;
}

// Whole steps of kStep values (n a multiple of it): four independent four-lane sums (the additions
// do not wait for each other) with their compensations; min and max in float lanes.
void AddStepsPortable(TColumnStatsAccumulator::TLanes& lanes, const float* values, size_t n) {
  constexpr int kSums = 4;
  TDoubles s[kSums], c[kSums];
  std::memcpy(s, lanes.s, sizeof s);
  std::memcpy(c, lanes.c, sizeof c);
  TFloats lo, hi;
  std::memcpy(&lo, lanes.lo, sizeof lo);
  std::memcpy(&hi, lanes.hi, sizeof hi);
  for (size_t i = 0; i < n; i += TColumnStatsAccumulator::kStep)
    for (int k = 0; k < kSums; ++k) {
      TFloats a;
      std::memcpy(&a, values + i + 4 * k, sizeof a);
      AddCompensated(s[k], c[k], __builtin_convertvector(a, TDoubles));
      lo = a < lo ? a : lo;
      hi = a > hi ? a : hi;
    }
  std::memcpy(lanes.s, s, sizeof s);
  std::memcpy(lanes.c, c, sizeof c);
  std::memcpy(lanes.lo, &lo, sizeof lo);
  std::memcpy(lanes.hi, &hi, sizeof hi);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same lanes and operations with AVX2: the loop is bound by the additions, and the generic
// vectors above become two SSE2 halves each. Values never hold NaN here (the reader stores non-finite
// values as 0), so min and max take the same values in any lane order.
__attribute__((target("avx2"))) void AddStepsAvx2(TColumnStatsAccumulator::TLanes& lanes, const float* values,
                                                  size_t n) {
  __m256d s[4], c[4];
  for (int k = 0; k < 4; ++k) {
    s[k] = _mm256_loadu_pd(lanes.s + 4 * k);
    c[k] = _mm256_loadu_pd(lanes.c + 4 * k);
  }
  __m128 lo = _mm_loadu_ps(lanes.lo), hi = _mm_loadu_ps(lanes.hi);
  for (size_t i = 0; i < n; i += TColumnStatsAccumulator::kStep)
    for (int k = 0; k < 4; ++k) {
      const __m128 a = _mm_loadu_ps(values + i + 4 * k);
      const __m256d v = _mm256_cvtps_pd(a);
      const __m256d t = _mm256_add_pd(s[k], v);
      const __m256d b = _mm256_sub_pd(t, s[k]);
      c[k] =
          _mm256_add_pd(c[k], _mm256_add_pd(_mm256_sub_pd(s[k], _mm256_sub_pd(t, b)), _mm256_sub_pd(v, b)));
      s[k] = t;
      lo = _mm_min_ps(a, lo);  // a < lo ? a : lo
      hi = _mm_max_ps(a, hi);
    }
  for (int k = 0; k < 4; ++k) {
    _mm256_storeu_pd(lanes.s + 4 * k, s[k]);
    _mm256_storeu_pd(lanes.c + 4 * k, c[k]);
  }
  _mm_storeu_ps(lanes.lo, lo);
  _mm_storeu_ps(lanes.hi, hi);
}
#endif

void AddSteps(TColumnStatsAccumulator::TLanes& lanes, const float* values, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return AddStepsAvx2(lanes, values, n);
#endif
  AddStepsPortable(lanes, values, n);
}

}  // namespace

void TColumnStatsAccumulator::Add(const float* values, size_t n) {
  if (n == 0) return;
  if (count_ == 0)
    for (int k = 0; k < 4; ++k) lanes_.lo[k] = lanes_.hi[k] = values[0];
  count_ += n;
  if (pendingCount_ > 0) {
    const size_t take = std::min(kStep - pendingCount_, n);
    std::memcpy(pending_ + pendingCount_, values, take * sizeof(float));
    pendingCount_ += take;
    values += take;
    n -= take;
    if (pendingCount_ < kStep) return;
    AddSteps(lanes_, pending_, kStep);
    pendingCount_ = 0;
  }
  const size_t whole = n / kStep * kStep;
  AddSteps(lanes_, values, whole);
  pendingCount_ = n - whole;
  std::memcpy(pending_, values + whole, pendingCount_ * sizeof(float));
}

TColumnStats TColumnStatsAccumulator::Result() const {
  TColumnStats r;
  if (count_ == 0) return r;
  // The lanes, then the values of the incomplete step, into one compensated sum.
  double sum = 0, comp = 0;
  for (size_t k = 0; k < kStep; ++k) {
    AddCompensated(sum, comp, lanes_.s[k]);
    comp += lanes_.c[k];
  }
  float mn = lanes_.lo[0], mx = lanes_.hi[0];
  for (int k = 1; k < 4; ++k) {
    mn = lanes_.lo[k] < mn ? lanes_.lo[k] : mn;
    mx = lanes_.hi[k] > mx ? lanes_.hi[k] : mx;
  }
  for (size_t i = 0; i < pendingCount_; ++i) {
    const float v = pending_[i];
    AddCompensated(sum, comp, static_cast<double>(v));
    mn = v < mn ? v : mn;
    mx = v > mx ? v : mx;
  }
  r.Sum = sum + comp;
  r.Min = mn;
  r.Max = mx;
  return r;
}

TColumnStats ColumnStats(const float* values, size_t n) {
  TColumnStatsAccumulator a;
  a.Add(values, n);
  return a.Result();
}

}  // namespace quorix
