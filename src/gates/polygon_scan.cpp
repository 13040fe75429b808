/*
 * Tests whether single-precision events lie inside a polygon whose vertices are given in double
 * precision, and writes a 255 or 0 byte per event. The constructor splits the polygon's y range
 * into horizontal rows and stores, for each row, a span of x that is surely inside and the outer
 * span beyond which x is surely outside, plus the few edges that cross that row. Inside looks up
 * an event's row and settles most events from those two spans alone. Only events between the spans
 * go to Resolve, which counts crossings of that row's edges or, for rows that hold a vertex, runs
 * the full polygon walk. Fill does the same for many events at once with AVX2 or SSE2 kernels and
 * a scalar tail, and all paths give the same verdict as Inside.
 */
#include "gates/polygon_scan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace quorix {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
// A row's y span is widened by this share of a row on both sides: far more than the rounding of
// the row number of an event (computed in single precision) can move it, given kMinRowShare.
constexpr double kRowMargin = 1.0 / 8;
// When set, Fill skips the AVX2 kernel. The SSE2 and scalar loops still run.
std::atomic<bool> gPortableOnly{false};

// Rows are kept at least this share of the largest |y| high, so that share of rounding stays
// below a hundredth of a row.
constexpr double kMinRowShare = 1.0 / 65536;

}  // namespace

// Even-odd crossing test along a ray toward larger x. The half-open test on y counts each vertex
// once between its two edges. A point exactly on a vertex is inside, while points on edges may
// fall either way. Any n below 1 gives false.
bool PolygonWalk(const double* xv, const double* yv, int32_t n, double x, double y) {
  bool inside = false;
  for (int32_t i = 0, j = n - 1; i < n; j = i++) {
    if (x == xv[i] && y == yv[i]) return true;
    if ((yv[i] <= y && y < yv[j]) || (yv[j] <= y && y < yv[i])) {
      // x' is the edge's x at height y; the condition above keeps yv[j] − yv[i] from being zero
      // here.
      const double xp = (xv[j] - xv[i]) * (y - yv[i]) / (yv[j] - yv[i]) + xv[i];
      if (x < xp) inside = !inside;
    }
  }
  return inside;
}

// The cast rounds to nearest, so it is at most one step below v and one nextafter is enough. NaN
// stays NaN because the comparison fails.
float SingleAtOrAbove(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

float SingleAtOrBelow(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return f;
}

// Extra coordinates of the longer vector are dropped. With no vertices the box stays inverted
// (+inf..−inf), so every event is outside.
TPolygonScan::TPolygonScan(const std::vector<double>& xv, const std::vector<double>& yv) : xv_(xv), yv_(yv) {
  const size_t n = std::min(xv_.size(), yv_.size());
  xv_.resize(n);
  yv_.resize(n);
  xmin = ymin = kInf;
  xmax = ymax = -kInf;
  for (size_t i = 0; i < n; ++i) {
    xmin = std::min(xmin, xv_[i]);
    xmax = std::max(xmax, xv_[i]);
    ymin = std::min(ymin, yv_[i]);
    ymax = std::max(ymax, yv_[i]);
  }
  // x >= xmin for a single x exactly when x >= the smallest single not below xmin, and so on.
  fxmin_ = SingleAtOrAbove(xmin);
  fxmax_ = SingleAtOrBelow(xmax);
  fymin_ = SingleAtOrAbove(ymin);
  fymax_ = SingleAtOrBelow(ymax);
  BuildRows();
}

void TPolygonScan::BuildRows() {
  const auto n = static_cast<int32_t>(xv_.size());
  const double height = ymax - ymin;
  const double magnitude = std::max(std::fabs(ymin), std::fabs(ymax));
  bool finite = true;
  for (int32_t i = 0; i < n; ++i) finite = finite && std::isfinite(xv_[i]) && std::isfinite(yv_[i]);
  // 512 rows per vertex, kept between 2048 and 8192; a 4-vertex polygon gets 2048.
  double rows = std::clamp(512 * n, 2048, 8192);
  // Caps the count so each row is at least kMinRowShare of the largest |y|. Example: height 10
  // with |y| up to 1000 gives floor(10·65536/1000) = 655 rows.
  if (finite && height > 0) rows = std::min(rows, std::floor(height / (magnitude * kMinRowShare)));
  // A flat polygon, rows too thin for their own borders, or a vertex that is no number: one row
  // that runs the whole walk.
  if (!finite || !(height > 0) || !(rows >= 1) || !std::isfinite(rows / height)) {
    // NaN spans fail every comparison in Settled, and edge index −1 sends Resolve to the full
    // walk. Zero origin, scale and last row make RowOf always give 0.
    spans_.assign(1, TRowSpan{kNaNf, kNaNf, kNaNf, kNaNf});
    edges_.assign(1, TRowEdges{-1, -1});
    rowOrigin_ = rowScale_ = lastRow_ = 0;
    return;
  }
  const auto rowCount = static_cast<int32_t>(rows);
  const double h = height / rowCount;
  rowOrigin_ = static_cast<float>(ymin);
  rowScale_ = static_cast<float>(rowCount / height);
  lastRow_ = static_cast<float>(rowCount - 1);
  spans_.resize(static_cast<size_t>(rowCount));
  edges_.resize(static_cast<size_t>(rowCount));

  struct TSpan {
    double lo, hi;
  };
  std::vector<TSpan> spans;
  std::vector<double> cuts;
  for (int32_t r = 0; r < rowCount; ++r) {
    TRowSpan& out = spans_[static_cast<size_t>(r)];
    TRowEdges& list = edges_[static_cast<size_t>(r)];
    // The row's y range widened by kRowMargin, so an event counted in a neighbouring row by
    // single-precision rounding still gets a correct verdict here.
    const double yLo = ymin + (r - kRowMargin) * h;
    const double yHi = ymin + (r + 1 + kRowMargin) * h;
    bool vertexInRow = false;
    // A vertex anywhere in the widened row marks the row as unsettled. Its events then always go
    // through PolygonWalk.
    for (int32_t i = 0; i < n && !vertexInRow; ++i) vertexInRow = yv_[i] >= yLo && yv_[i] <= yHi;
    if (vertexInRow) {
      out = TRowSpan{kNaNf, kNaNf, kNaNf, kNaNf};
      list = TRowEdges{-1, -1};
      continue;
    }
    // Edges crossing the whole row, with the range of their x' over it.
    list.begin = static_cast<int32_t>(rowEdges_.size());
    spans.clear();
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
      const double yi = yv_[i], yj = yv_[j];
      // Without a vertex in the row, only edges running through the whole widened row can meet any
      // y in it. Each such edge has dy ≠ 0, and the stored edges repeat PolygonWalk's own
      // arithmetic, so Resolve gives the walk's verdict.
      if (!(std::min(yi, yj) < yLo && std::max(yi, yj) > yHi)) continue;
      const TEdge e{xv_[i], yi, xv_[j] - xv_[i], yj - yi};
      rowEdges_.push_back(e);
      // x' of the edge at the row's lower and upper bounds. Between them the edge's x stays inside
      // [min, max].
      const double a = e.dx * (yLo - e.yi) / e.dy + e.xi;
      const double b = e.dx * (yHi - e.yi) / e.dy + e.xi;
      spans.push_back({std::min(a, b), std::max(a, b)});
    }
    list.end = static_cast<int32_t>(rowEdges_.size());
    // Left of every span all crossings lie to the right and their count is even; right of every
    // span there are none, so both sides are outside. With no spans the bounds stay ±inf and every
    // x counts as outside.
    double outLo = kInf, outHi = -kInf;
    for (const TSpan& s : spans) {
      outLo = std::min(outLo, s.lo);
      outHi = std::max(outHi, s.hi);
    }
    // The widest run of x between the spans' ends where no edge is in doubt and the crossings
    // to the right are odd in number.
    double inLo = kInf, inHi = -kInf, runLo = kInf;
    cuts.clear();
    for (const TSpan& s : spans) {
      cuts.push_back(s.lo);
      cuts.push_back(s.hi);
    }
    std::sort(cuts.begin(), cuts.end());
    // Each piece lies between neighbouring span ends. Example: a square with vertical sides at x 0
    // and 10 gives spans [0,0] and [10,10]. Its one nonempty piece (0,10) has one span to its
    // right and none overlapping, so inLo = 0 and inHi = 10.
    for (size_t m = 0; m + 1 < cuts.size(); ++m) {
      const double lo = cuts[m], hi = cuts[m + 1];
      if (!(lo < hi)) continue;
      bool sure = true, odd = false;
      for (const TSpan& s : spans) {
        if (s.hi <= lo) continue;  // x >= x' over the whole piece
        if (s.lo >= hi)
          odd = !odd;  // x < x'
        else
          sure = false;
      }
      // Consecutive sure odd pieces join into one run, and only the widest run is kept. If there
      // is none, inLo stays +inf and inHi −inf, so no x is settled as inside.
      if (sure && odd) {
        if (runLo == kInf) runLo = lo;
        if (hi - runLo > inHi - inLo) inLo = runLo, inHi = hi;
      } else {
        runLo = kInf;
      }
    }
    // x >= b and x < b for a single x hold exactly as for the smallest single not below b.
    out = TRowSpan{SingleAtOrAbove(inLo), SingleAtOrAbove(inHi), SingleAtOrAbove(outLo),
                   SingleAtOrAbove(outHi)};
  }
}

// Row of y with the same single-precision arithmetic the SIMD kernels use, clamped to 0..lastRow_.
// Example: y one and a half rows above the origin gives row 1.
int32_t TPolygonScan::RowOf(float y) const {
  float t = (y - rowOrigin_) * rowScale_;
  t = t > 0 ? t : 0;  // also NaN
  t = t < lastRow_ ? t : lastRow_;
  return static_cast<int32_t>(t);
}

// True when the row's spans alone decide x, with the verdict in inside. A false return means x
// lies between the inner and outer spans, or the row is unsettled.
bool TPolygonScan::Settled(const TRowSpan& s, float x, bool& inside) const {
  inside = x >= s.inLo && x < s.inHi;
  return inside || x < s.outLo || x >= s.outHi;
}

bool TPolygonScan::Resolve(int32_t row, float x, float y) const {
  // The x box is checked here because the callers test only y before calling; NaN x is outside.
  if (!(fxmin_ <= x && x <= fxmax_)) return false;
  const TRowEdges& list = edges_[static_cast<size_t>(row)];
  if (list.begin < 0) return PolygonWalk(xv_.data(), yv_.data(), static_cast<int32_t>(xv_.size()), x, y);
  const double dx = x, dy = y;
  bool inside = false;
  for (int32_t k = list.begin; k < list.end; ++k) {
    const TEdge& e = rowEdges_[static_cast<size_t>(k)];
    if (dx < e.dx * (dy - e.yi) / e.dy + e.xi) inside = !inside;
  }
  return inside;
}

// Events outside the y box, or with NaN y, are outside before any row lookup.
bool TPolygonScan::Inside(float x, float y) const {
  if (!(fymin_ <= y && y <= fymax_)) return false;
  const int32_t r = RowOf(y);
  bool inside;
  return Settled(spans_[static_cast<size_t>(r)], x, inside) ? inside : Resolve(r, x, y);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Handles 32 events per iteration as four groups of 8 and returns how many it did: count rounded
// down to a multiple of 32. The caller finishes the rest.
__attribute__((target("avx2"))) int64_t TPolygonScan::FillWide(const float* X, const float* Y, uint8_t* out,
                                                               uint8_t* copy, int64_t count) const {
  const __m256 ylo = _mm256_set1_ps(fymin_), yhi = _mm256_set1_ps(fymax_);
  const __m256 origin = _mm256_set1_ps(rowOrigin_), scale = _mm256_set1_ps(rowScale_);
  const __m256 zero = _mm256_setzero_ps(), last = _mm256_set1_ps(lastRow_);
  const TRowSpan* spans = spans_.data();
  alignas(32) int32_t rows[32];
  int64_t k = 0;
  for (; k + 32 <= count; k += 32) {
    __m256 x[4], box[4];
    for (int j = 0; j < 4; ++j) {
      x[j] = _mm256_loadu_ps(X + k + 8 * j);
      const __m256 y = _mm256_loadu_ps(Y + k + 8 * j);
      box[j] = _mm256_and_ps(_mm256_cmp_ps(y, ylo, _CMP_GE_OQ), _mm256_cmp_ps(y, yhi, _CMP_LE_OQ));
      const __m256 t =
          _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(y, origin), scale), zero), last);
      _mm256_store_si256(reinterpret_cast<__m256i*>(rows + 8 * j), _mm256_cvttps_epi32(t));
    }
    __m256i verdict[4];
    uint32_t open = 0;
    for (int j = 0; j < 4; ++j) {
      const int32_t* r = rows + 8 * j;
      // Each load reads one TRowSpan's four floats from inLo on as a vector, so each span must sit
      // on a 16-byte boundary. Events 0–3 go to the low 128-bit lane and 4–7 to the high lane.
      __m256 a = _mm256_set_m128(_mm_load_ps(&spans[r[4]].inLo), _mm_load_ps(&spans[r[0]].inLo));
      __m256 b = _mm256_set_m128(_mm_load_ps(&spans[r[5]].inLo), _mm_load_ps(&spans[r[1]].inLo));
      __m256 c = _mm256_set_m128(_mm_load_ps(&spans[r[6]].inLo), _mm_load_ps(&spans[r[2]].inLo));
      __m256 d = _mm256_set_m128(_mm_load_ps(&spans[r[7]].inLo), _mm_load_ps(&spans[r[3]].inLo));
      // Transpose within each 128-bit lane: lanes hold events 0-3 and 4-7.
      const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpackhi_ps(a, b);
      const __m256 t2 = _mm256_unpacklo_ps(c, d), t3 = _mm256_unpackhi_ps(c, d);
      const __m256 inLo = _mm256_shuffle_ps(t0, t2, 0x44), inHi = _mm256_shuffle_ps(t0, t2, 0xEE);
      const __m256 outLo = _mm256_shuffle_ps(t1, t3, 0x44), outHi = _mm256_shuffle_ps(t1, t3, 0xEE);
      const __m256 in =
          _mm256_and_ps(_mm256_cmp_ps(x[j], inLo, _CMP_GE_OQ), _mm256_cmp_ps(x[j], inHi, _CMP_LT_OQ));
      const __m256 settled = _mm256_or_ps(
          in, _mm256_or_ps(_mm256_cmp_ps(x[j], outLo, _CMP_LT_OQ), _mm256_cmp_ps(x[j], outHi, _CMP_GE_OQ)));
      // Lanes inside the y box but not settled by the spans get a bit here and are later sent to
      // Resolve. Lanes outside the box keep their zero verdict.
      open |= uint32_t(_mm256_movemask_ps(_mm256_andnot_ps(settled, box[j]))) << (8 * j);
      verdict[j] = _mm256_castps_si256(_mm256_and_ps(in, box[j]));
    }
    // Saturating packs turn each all-ones mask into byte 255 and zero into 0. Packing works per
    // 128-bit lane, so the permute and shuffle below put the 32 bytes back in event order.
    const __m256i p01 = _mm256_packs_epi32(verdict[0], verdict[1]);
    const __m256i p23 = _mm256_packs_epi32(verdict[2], verdict[3]);
    const __m256i p = _mm256_permute4x64_epi64(_mm256_packs_epi16(p01, p23), 0xD8);
    const __m256i bytes = _mm256_shuffle_epi32(p, 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), bytes);
    if (copy) _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy + k), bytes);
    // Visits each set bit from lowest to highest; rows is indexed in event order, so bit lane is
    // event k + lane.
    for (; open != 0; open &= open - 1) {
      const int lane = __builtin_ctz(open);
      out[k + lane] = Resolve(rows[lane], X[k + lane], Y[k + lane]) ? 255 : 0;
      if (copy) copy[k + lane] = out[k + lane];
    }
  }
  return k;
}
#endif

// copy may be null; when given, it gets the same bytes as out.
void TPolygonScan::Fill(const float* X, const float* Y, uint8_t* out, uint8_t* copy, int64_t count) const {
  int64_t k = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  // The CPU is probed once, at the first call.
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide && !gPortableOnly.load(std::memory_order_relaxed)) k = FillWide(X, Y, out, copy, count);
#endif
#if defined(__SSE2__)
  const __m128 ylo = _mm_set1_ps(fymin_), yhi = _mm_set1_ps(fymax_);
  const __m128 origin = _mm_set1_ps(rowOrigin_), scale = _mm_set1_ps(rowScale_);
  const __m128 zero = _mm_setzero_ps(), last = _mm_set1_ps(lastRow_);
  const TRowSpan* spans = spans_.data();
  alignas(16) int32_t rows[16];
  // Continues from where the AVX2 kernel stopped, 16 events per iteration, with the same steps on
  // 4-wide vectors.
  for (; k + 16 <= count; k += 16) {
    __m128 x[4], box[4];
    for (int j = 0; j < 4; ++j) {
      x[j] = _mm_loadu_ps(X + k + 4 * j);
      const __m128 y = _mm_loadu_ps(Y + k + 4 * j);
      box[j] = _mm_and_ps(_mm_cmpge_ps(y, ylo), _mm_cmple_ps(y, yhi));
      // max returns its second operand for NaN: a row number that is no number becomes 0.
      const __m128 t = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(y, origin), scale), zero), last);
      _mm_store_si128(reinterpret_cast<__m128i*>(rows + 4 * j), _mm_cvttps_epi32(t));
    }
    __m128i verdict[4];
    int open = 0;
    for (int j = 0; j < 4; ++j) {
      __m128 a = _mm_load_ps(&spans[rows[4 * j]].inLo);
      __m128 b = _mm_load_ps(&spans[rows[4 * j + 1]].inLo);
      __m128 c = _mm_load_ps(&spans[rows[4 * j + 2]].inLo);
      __m128 d = _mm_load_ps(&spans[rows[4 * j + 3]].inLo);
      // The transposed vectors hold the events in order. Resolve handles the open lanes below.
      _MM_TRANSPOSE4_PS(a, b, c, d);  // a: inLo, b: inHi, c: outLo, d: outHi of the four rows
      const __m128 in = _mm_and_ps(_mm_cmpge_ps(x[j], a), _mm_cmplt_ps(x[j], b));
      const __m128 settled = _mm_or_ps(in, _mm_or_ps(_mm_cmplt_ps(x[j], c), _mm_cmpge_ps(x[j], d)));
      open |= _mm_movemask_ps(_mm_andnot_ps(settled, box[j])) << (4 * j);
      verdict[j] = _mm_castps_si128(_mm_and_ps(in, box[j]));
    }
    const __m128i bytes =
        _mm_packs_epi16(_mm_packs_epi32(verdict[0], verdict[1]), _mm_packs_epi32(verdict[2], verdict[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), bytes);
    if (copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + k), bytes);
    for (; open != 0; open &= open - 1) {
      const int lane = __builtin_ctz(static_cast<unsigned>(open));
      out[k + lane] = Resolve(rows[lane], X[k + lane], Y[k + lane]) ? 255 : 0;
      if (copy) copy[k + lane] = out[k + lane];
    }
  }
#endif
  // The events left after the vector loops, or all of them when neither kernel is built, take the
  // scalar path.
  for (; k < count; ++k) {
    out[k] = Inside(X[k], Y[k]) ? 255 : 0;
    if (copy) copy[k] = out[k];
  }
}

// Affects all TPolygonScan objects in the process from the next Fill on.
void TPolygonScan::UsePortableKernelOnly(bool on) { gPortableOnly.store(on); }

}  // namespace quorix
