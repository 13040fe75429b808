/*
 * Checks TPolygonScan against PolygonWalk on fixed and random polygons, once for each kernel
 * choice. Probes builds a seeded set of test points: random ones in the bounding box widened by
 * one unit, and ones on edges, vertices and vertex heights. ExpectScanMatchesWalk runs the batch
 * Fill over all the points and Inside on each one, and compares both with the walk, restricted to
 * the scan's own box. The fixture sets the static kernel switch before each test and resets it
 * afterwards, so tests outside this suite still run on the widest kernel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gates/polygon_scan.h"

namespace quorix {
namespace {

// Events that stress the borders: random points, every vertex, points on every edge (on the
// single grid), points on every vertex height, and the same rounded to whole numbers.
std::vector<std::pair<float, float>> Probes(const std::vector<double>& xv, const std::vector<double>& yv,
                                            std::mt19937& rng) {
  std::vector<std::pair<float, float>> p;
  // The ranges start at opposite extremes, so the first vertex replaces both ends of each range.
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
  for (size_t i = 0; i < xv.size(); ++i) {
    x0 = std::min(x0, xv[i]), x1 = std::max(x1, xv[i]);
    y0 = std::min(y0, yv[i]), y1 = std::max(y1, yv[i]);
  }
  // The random box is one unit wider on every side, so part of the probes fall outside all edges;
  // t picks the fraction along an edge.
  std::uniform_real_distribution<double> ux(x0 - 1, x1 + 1), uy(y0 - 1, y1 + 1), t(0, 1);
  for (int k = 0; k < 20000; ++k) p.emplace_back(float(ux(rng)), float(uy(rng)));
  const size_t n = xv.size();
  // j trails i, so the pass visits every edge (j, i), including the closing one: with n = 4 the
  // pairs are (3,0), (0,1), (1,2), (2,3).
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    p.emplace_back(float(xv[i]), float(yv[i]));
    for (int k = 0; k < 50; ++k) {
      const double s = t(rng);
      // The point is interpolated in double and then narrowed to float, so it can land just off
      // the edge on either side; the rounded copy lands on whole-number points, which lie exactly
      // on edges of polygons with integer vertices.
      const double x = xv[j] + s * (xv[i] - xv[j]), y = yv[j] + s * (yv[i] - yv[j]);
      p.emplace_back(float(x), float(y));
      p.emplace_back(std::round(float(x)), std::round(float(y)));
      // A random x at exactly a vertex's height, the row where the edges that meet at that vertex
      // start or end.
      p.emplace_back(float(ux(rng)), float(yv[i]));
    }
  }
  return p;
}

void ExpectScanMatchesWalk(const std::vector<double>& xv, const std::vector<double>& yv, uint32_t seed) {
  std::mt19937 rng(seed);
  const auto probes = Probes(xv, yv, rng);
  std::vector<float> X, Y;
  for (const auto& [x, y] : probes) X.push_back(x), Y.push_back(y);
  const TPolygonScan scan(xv, yv);
  // The two buffers start with different fillers (7 and 9), so the equality check passes only if
  // Fill wrote the same bytes over the whole length of both.
  std::vector<uint8_t> out(probes.size(), 7), copy(probes.size(), 9);
  scan.Fill(X.data(), Y.data(), out.data(), copy.data(), static_cast<int64_t>(out.size()));
  EXPECT_EQ(copy, out);
  int64_t inside = 0, mismatches = 0;
  for (size_t k = 0; k < probes.size(); ++k) {
    const double x = X[k], y = Y[k];
    // The walk counts only inside the scan's bounds, so a point outside xmin..xmax or ymin..ymax
    // is expected outside whatever the walk returns.
    const bool box = scan.xmin <= x && x <= scan.xmax && scan.ymin <= y && y <= scan.ymax;
    const bool expected = box && PolygonWalk(xv.data(), yv.data(), static_cast<int32_t>(xv.size()), x, y);
    inside += expected;
    // Fill marks inside as 255 and outside as 0, and the per-point Inside must give the same
    // answer.
    if (out[k] != (expected ? 255 : 0) || scan.Inside(X[k], Y[k]) != expected) {
      // All mismatches are counted, but only the first five are reported, each with the seed that
      // reproduces it.
      if (++mismatches <= 5) ADD_FAILURE() << "seed " << seed << " point (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(mismatches, 0);
  // This fails if no probe was inside, so an empty or misplaced polygon cannot pass by answering
  // outside everywhere.
  EXPECT_GT(inside, 0) << "the probes reach the inside";
}

// Runs the checks with the widest kernel the processor has, then with the portable one.
class PolygonScanKernels : public ::testing::TestWithParam<bool> {
 protected:
  // The switch is static; the parameter true limits the scan to the portable kernel.
  void SetUp() override { TPolygonScan::UsePortableKernelOnly(GetParam()); }
  void TearDown() override { TPolygonScan::UsePortableKernelOnly(false); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, PolygonScanKernels, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Portable" : "Widest"; });

TEST_P(PolygonScanKernels, AgreeWithTheWalkOnConvexConcaveAndSelfCrossingPolygons) {
  const std::vector<std::pair<std::vector<double>, std::vector<double>>> polygons = {
      {{0, 10, 10, 0}, {0, 0, 10, 10}},                            // square
      {{0, 10, 10, 7, 7, 3, 3, 0}, {0, 0, 10, 10, 3, 3, 10, 10}},  // U with vertical walls
      {{0, 10, 0, 10}, {0, 0, 10, 10}},                            // bow tie (self-crossing)
      {{0, 4, 8, 4}, {4, 0, 4, 8}},                                // diamond
      {{0.1, 3.3, 7.7, 2.2, 9.9}, {0.5, 8.1, 1.2, 4.4, 9.0}},      // star-like, crossing
      {{100, 250, 400, 380, 120}, {50, 30, 90, 300, 280}},         // a scatter gate
      {{-1e5, 1e5, 0}, {-3, -3, 1e-3}},                            // very flat
      {{0, 10, 10, 5, 0}, {0, 0, 5, 5, 5}},                        // collinear vertex on top edge
  };
  uint32_t seed = 1;
  // Each polygon gets its own seed, so a reported seed identifies both the polygon and its probes.
  for (const auto& [x, y] : polygons) ExpectScanMatchesWalk(x, y, seed++);
  // Random polygons with many vertices, clustered heights (rows holding several vertices).
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> coord(0, 40);
  for (int k = 0; k < 40; ++k) {
    // The vertex count cycles from 3 to 19.
    const int n = 3 + k % 17;
    std::vector<double> x, y;
    // Coordinates sit on a quarter grid from 0 to 10, so repeated heights, repeated vertices and
    // collinear runs are common.
    for (int i = 0; i < n; ++i) x.push_back(coord(rng) * 0.25), y.push_back(coord(rng) * 0.25);
    ExpectScanMatchesWalk(x, y, seed++);
  }
}

TEST_P(PolygonScanKernels, PolygonWithoutHeightOrWithAVertexThatIsNoNumberStillFollowsTheWalk) {
  // All heights are equal, so the polygon has no area.
  ExpectScanMatchesWalk({0, 5, 10}, {2, 2, 2}, 5);  // flat: only vertices and nothing else
  // The third vertex has a NaN x; only Inside is compared here, on a small grid of points.
  const std::vector<double> xv = {0, 10, NAN, 0}, yv = {0, 0, 10, 10};
  const TPolygonScan scan(xv, yv);
  for (float y : {0.0f, 3.0f, 9.5f})
    for (float x : {0.0f, 2.0f, 5.0f, 10.0f})
      EXPECT_EQ(scan.Inside(x, y), PolygonWalk(xv.data(), yv.data(), 4, x, y)) << x << ", " << y;
}

}  // namespace
}  // namespace quorix
