#include "fcs/column_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quorix {
namespace {

// Values k / 1024 with |k| < 2^24: every float is exact and so is their sum in 1/1024 units.
struct Column {
  std::vector<float> values;
  int64_t units = 0;  // exact sum * 1024
  void Add(int64_t k) {
    values.push_back(static_cast<float>(k) / 1024.0f);
    units += k;
  }
};

TEST(ColumnStats, SumMinAndMaxOfEveryLengthAndPosition) {
  struct Case {
    const char* what;
    Column c;
  };
  std::vector<Case> cases;
  for (size_t n : {1, 7, 16, 17, 33, 1000003}) {
    Case c{"pseudo-random", {}};
    uint64_t seed = n;
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      c.c.Add(static_cast<int64_t>(seed >> 40) - (int64_t{1} << 23));
    }
    cases.push_back(std::move(c));
  }
  {  // large values that cancel, leaving the small ones: a plain double sum loses them
    Case c{"cancelling", {}};
    for (int i = 0; i < 100001; ++i) {
      c.c.Add(i % 2 ? -((int64_t{1} << 24) - 1) : (int64_t{1} << 24) - 1);
      c.c.Add(1);
    }
    cases.push_back(std::move(c));
  }
  {  // the extremes in the tail after the last full step
    Case c{"extremes last", {}};
    for (int i = 0; i < 35; ++i) c.c.Add(i == 33 ? -5000000 : i == 34 ? 6000000 : i);
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    const auto& v = c.c.values;
    const TColumnStats s = ColumnStats(v.data(), v.size());
    EXPECT_EQ(s.Sum, static_cast<double>(c.c.units) / 1024.0) << c.what << ", " << v.size() << " values";
    float mn = v[0], mx = v[0];
    for (float x : v) {
      mn = std::min(mn, x);
      mx = std::max(mx, x);
    }
    EXPECT_EQ(s.Min, mn) << c.what << ", " << v.size() << " values";
    EXPECT_EQ(s.Max, mx) << c.what << ", " << v.size() << " values";
  }
  // Values a double cannot add without rounding: 1e20 + 1 loses the 1; the compensation keeps it.
  std::vector<float> wide;
  for (int i = 0; i < 1001; ++i) wide.insert(wide.end(), {1e20f, 1.0f, -1e20f, 1.0f});
  EXPECT_EQ(ColumnStats(wide.data(), wide.size()).Sum, 2002.0);

  const TColumnStats empty = ColumnStats(nullptr, 0);
  EXPECT_EQ(empty.Sum, 0);
  EXPECT_EQ(empty.Min, 0);
  EXPECT_EQ(empty.Max, 0);
}

TEST(ColumnStats, PiecesGiveTheSameResultAsTheWholeColumn) {
  // Values whose sums round (mixed magnitudes), fed in pieces of 1 to 40 values, as decoded blocks
  // come: the same sum, min and max bit for bit.
  std::vector<float> v;
  uint64_t seed = 99;
  for (int i = 0; i < 20011; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const double u = static_cast<double>(seed >> 11) / 9007199254740992.0;
    v.push_back(static_cast<float>((i % 5 == 0 ? -1 : 1) * std::pow(10.0, -3 + 9 * u)));
  }
  const TColumnStats whole = ColumnStats(v.data(), v.size());
  TColumnStatsAccumulator pieces;
  for (size_t at = 0, k = 0; at < v.size(); ++k) {
    const size_t n = std::min(v.size() - at, 1 + (k * 7) % 40);
    pieces.Add(v.data() + at, n);
    at += n;
  }
  const TColumnStats r = pieces.Result();
  EXPECT_EQ(pieces.Count(), v.size());
  EXPECT_EQ(r.Sum, whole.Sum);
  EXPECT_EQ(r.Min, whole.Min);
  EXPECT_EQ(r.Max, whole.Max);
  long double exact = 0;  // 64-bit mantissa: close enough to judge the compensated sum
  for (float x : v) exact += x;
  EXPECT_LE(std::fabs(static_cast<long double>(whole.Sum) - exact), std::fabs(exact) * 1e-14L);
}

}  // namespace
}  // namespace quorix
