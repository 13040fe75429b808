/*
 * Checks that TScale::ScaleValues, both into a separate buffer and in place, gives bit for bit
 * what TScale::Scale gives for each value. Values builds a repeatable sample over the single range
 * with special values in the middle. The test runs it for several scale kinds and widths and
 * reports the count of mismatches and the first one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "scales/scale.h"

namespace quorix {
namespace {

// Values over the whole single range: both signs, every magnitude from 1e-8 to the largest single,
// instrument-like channels, and the values with a path of their own.
std::vector<float> Values(size_t n) {
  std::vector<float> v;
  // A fixed seed makes every run scale the same values, so a failure can be reproduced from its
  // reported x.
  uint64_t seed = 12345;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The top 53 bits of the state over 2^53 give u in [0, 1).
    const double u = static_cast<double>(seed >> 11) / 9007199254740992.0;
    // Every fourth value grows linearly with u up to 262144, like instrument channels. The rest
    // are spread evenly in decimal exponent upward from 1e-8.
    double x = i % 4 == 0 ? u * 262144 : std::pow(10.0, -8 + u * 46.5);
    if (i % 3 == 0) x = -x;
    v.push_back(static_cast<float>(x));
  }
  const float inf = std::numeric_limits<float>::infinity();
  // Each special value goes in at the current midpoint, so all of them sit together among ordinary
  // values rather than at either end.
  for (float special : {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()})
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), special);
  return v;
}

TEST(ScaleValues, GivesWhatScaleGivesValueByValue) {
  struct Case {
    const char* what;
    TScaleType kind;
    float width;
    size_t n;
  };
  // A stored scale may carry any width; the odd ones take the scalar path (slow: few values).
  const std::vector<Case> cases = {
      {"hyperlog", stHyperlog, 0, 2000000},
      {"hyperlog with a width", stHyperlog, 37.2f, 1000000},
      {"hyperlog with a small width", stHyperlog, 1e-3f, 1000000},
      {"hyperlog, subnormal width", stHyperlog, 1e-40f, 100000},
      {"hyperlog, negative width", stHyperlog, -2, 1000},
      {"hyperlog, infinite width", stHyperlog, std::numeric_limits<float>::infinity(), 1000},
      {"hyperlog, NaN width", stHyperlog, std::numeric_limits<float>::quiet_NaN(), 1000},
      {"linear", stLin, 0, 1000},
      {"log", stLog, 0, 1000},
  };
  for (const Case& c : cases) {
    TScale s;
    s.Kind = c.kind;
    s.Width = c.width;
    const std::vector<float> in = Values(c.n);
    std::vector<float> out(in.size()), inPlace(in);
    s.ScaleValues(in.data(), out.data(), in.size());
    // The in-place call aliases input and output, so ScaleValues must give the same bits when it
    // overwrites what it reads.
    s.ScaleValues(inPlace.data(), inPlace.data(), inPlace.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      const float want = s.Scale(in[i]);
      // memcmp compares bits, so a NaN matches a NaN with the same pattern and -0 is told apart
      // from +0, where == would fail or pass wrongly.
      const bool same =
          std::memcmp(&want, &out[i], sizeof want) == 0 && std::memcmp(&want, &inPlace[i], sizeof want) == 0;
      // The post-increment sets first only at the first mismatch and still counts every mismatch
      // after it.
      if (!same && differ++ == 0) first = i;
    }
    EXPECT_EQ(differ, 0u) << c.what << ": first at x = " << in[first] << ", Scale " << s.Scale(in[first])
                          << ", ScaleValues " << out[first];
  }
}

}  // namespace
}  // namespace quorix
