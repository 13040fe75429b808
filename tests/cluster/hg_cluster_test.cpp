#include "cluster/hg_cluster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "cluster/cluster_test_util.h"
#include "infra/error_list.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;
using V = std::vector<double>;
using Rows = std::vector<V>;

struct TMerge {
  int32_t Arm1, Arm2;  // Index of the children: leaves 0 … n−1, node k is n + k
  double Distance;
};

std::vector<TMerge> Merges(const THgCluster& tree) {
  std::vector<TMerge> out;
  for (const auto& node : tree.Nodes) out.push_back({node->arm1->Index, node->arm2->Index, node->Distance});
  return out;
}

THgCluster BuildTree(const Rows& rows, int32_t metric, TClusterDistance linkage) {
  THgCluster tree;
  tree.DistanceFunction = metric;
  tree.ClusterMetric = linkage;
  tree.Build(rows);
  return tree;
}

// Five points in the plane, A (0,0), B (0,1), C (3,0), D (3,2), E (10,0), as two-bin rows.
const Rows kPlane = {{0, 0}, {0, 1}, {3, 0}, {3, 2}, {10, 0}};
// Four points on a line with growing gaps: single linkage chains, the others pair them.
const Rows kChain = {{0}, {2}, {4.5}, {7.5}};

struct TLinkageCase {
  const char* Name;
  const Rows* Points;
  TClusterDistance Linkage;
  std::vector<TMerge> Expected;
};

TEST(HgCluster, EachLinkageMergesInTheHandWorkedOrder) {
  // Leaf distances of the plane: AB 1, AC 3, AD √13, AE 10, BC √10, BD √10, BE √101, CD 2, CE 7,
  // DE √53. After AB (node 5, centroid (0, ½)) and CD (node 6, centroid (3, 1)) the two pairs
  // join (node 7, centroid (1.5, 0.75)), E comes last.
  const double s10 = std::sqrt(10.0), s13 = std::sqrt(13.0), s53 = std::sqrt(53.0), s101 = std::sqrt(101.0);
  const TLinkageCase cases[] = {
      {"plane, centroid: |(0,½)−(3,1)|, |(1.5,0.75)−E|",
       &kPlane,
       cdCentroid,
       {{0, 1, 1}, {2, 3, 2}, {5, 6, std::sqrt(9.25)}, {4, 7, std::sqrt(72.8125)}}},
      {"plane, min", &kPlane, cdMin, {{0, 1, 1}, {2, 3, 2}, {5, 6, 3}, {4, 7, 7}}},
      {"plane, max", &kPlane, cdMax, {{0, 1, 1}, {2, 3, 2}, {5, 6, s13}, {4, 7, s101}}},
      {"plane, mean of all leaf pairs",
       &kPlane,
       cdMean,
       {{0, 1, 1}, {2, 3, 2}, {5, 6, (3 + s13 + 2 * s10) / 4}, {4, 7, (10 + s101 + 7 + s53) / 4}}},
      // Ward: d²·n₁n₂/(n₁+n₂) of the centroids, for leaf pairs d²/2 (AB ½, CD 2).
      {"plane, ward",
       &kPlane,
       cdWard,
       {{0, 1, 0.5}, {2, 3, 2}, {5, 6, 9.25 * 2 * 2 / 4}, {4, 7, 72.8125 * 4 / 5}}},
      // On the line: 0–2 first (node 4); then single linkage takes 4.5 to {0, 2} at 2.5 (node 5)
      // before 7.5 joins at 3, while the others pair 4.5 with 7.5 at 3 (node 5) first.
      {"chain, min", &kChain, cdMin, {{0, 1, 2}, {2, 4, 2.5}, {3, 5, 3}}},
      {"chain, max", &kChain, cdMax, {{0, 1, 2}, {2, 3, 3}, {4, 5, 7.5}}},
      {"chain, mean: (4.5 + 7.5 + 2.5 + 5.5) / 4", &kChain, cdMean, {{0, 1, 2}, {2, 3, 3}, {4, 5, 5}}},
      {"chain, centroid: 6 − 1", &kChain, cdCentroid, {{0, 1, 2}, {2, 3, 3}, {4, 5, 5}}},
      {"chain, ward: 2²/2, 3²/2, 5²·2·2/4", &kChain, cdWard, {{0, 1, 2}, {2, 3, 4.5}, {4, 5, 25}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const THgCluster tree = BuildTree(*c.Points, dmEuclidean, c.Linkage);
    const auto got = Merges(tree);
    ASSERT_EQ(got.size(), c.Expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].Arm1, c.Expected[k].Arm1) << "merge " << k;
      EXPECT_EQ(got[k].Arm2, c.Expected[k].Arm2) << "merge " << k;
      EXPECT_TRUE(Near(got[k].Distance, c.Expected[k].Distance, 1e-14)) << "merge " << k;
      EXPECT_EQ(tree.Elbow[k], got[k].Distance);
    }
    EXPECT_EQ(tree.Tip, tree.Nodes.back().get());
    EXPECT_EQ(tree.Tip->MemberCount, static_cast<int32_t>(c.Points->size()));
    EXPECT_EQ(tree.Count, static_cast<int32_t>(c.Points->size()) - 1);
  }
}

TEST(HgCluster, NodesCarryMemberWeightedCentroidsAndTheirSteps) {
  const THgCluster tree = BuildTree(kPlane, dmEuclidean, cdCentroid);
  ASSERT_EQ(tree.Nodes.size(), 4u);
  EXPECT_EQ(tree.Nodes[2]->Features, (V{1.5, 0.75}));
  EXPECT_EQ(tree.Nodes[2]->MemberCount, 4);
  // The root's centroid is the mean of all five points, not the mean of its two children.
  EXPECT_TRUE(Near(tree.Tip->Features[0], 16.0 / 5, 1e-15));
  EXPECT_TRUE(Near(tree.Tip->Features[1], 3.0 / 5, 1e-15));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(tree.Nodes[k]->Step, k);
    EXPECT_EQ(tree.Nodes[k]->Index, 5 + k);
  }
  EXPECT_EQ(tree.Tip->Level, 3);
  EXPECT_TRUE(tree.Samples[4]->IsLeaf());
  EXPECT_EQ(tree.Samples[4]->Step, -1);
  EXPECT_TRUE(Near(tree.Dist(0, 3), std::sqrt(13.0), 1e-15));
  EXPECT_EQ(tree.Dist(3, 0), tree.Dist(0, 3));
}

TEST(HgCluster, EveryLinkageMergesInTheSameOrderWhateverTheScaleOfTheDistances) {
  // Metric values on normalised histograms lie far below 1, on raw counts far above; the tree must
  // not depend on that. (Ward with plain leaf distances against squared node distances would:
  // below 1 a first node swallows the leaves one by one.)
  const Rows points = {{0, 0}, {1, 0}, {0, 1.5}, {5, 5}, {6, 5.5}, {5, 7}, {12, 0}, {13, 1}};
  for (int32_t l = cdCentroid; l <= cdWard; ++l) {
    const auto linkage = static_cast<TClusterDistance>(l);
    std::vector<std::vector<int32_t>> orders;
    for (double scale : {1e-3, 1.0, 1e3}) {
      Rows scaled = points;
      for (auto& p : scaled)
        for (auto& v : p) v *= scale;
      std::vector<int32_t> order;
      for (const TMerge& m : Merges(BuildTree(scaled, dmEuclidean, linkage))) {
        order.push_back(m.Arm1);
        order.push_back(m.Arm2);
      }
      orders.push_back(order);
    }
    EXPECT_EQ(orders[0], orders[1]) << ClusterDistanceNames[l];
    EXPECT_EQ(orders[2], orders[1]) << ClusterDistanceNames[l];
  }
}

TEST(HgCluster, TiesGoToTheFirstPairInTheWorkingOrder) {
  // Every neighbour is 1 apart. After {0,1} (node 4) the working order is 2, 3, node 4: row 2 has
  // 1 to 3 and (single linkage) 1 to node 4; the earlier column, 3, wins.
  const THgCluster tree = BuildTree({{0}, {1}, {2}, {3}}, dmEuclidean, cdMin);
  const auto m = Merges(tree);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ((std::vector<int32_t>{m[0].Arm1, m[0].Arm2, m[1].Arm1, m[1].Arm2, m[2].Arm1, m[2].Arm2}),
            (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(HgCluster, KullbackLeiblerIsTakenFromTheEarlierToTheLaterCluster) {
  // 1 and 2 are alike and merge first; the root's distance is KL(leaf 0 ‖ centroid of 1 and 2).
  const Rows rows = {{.7, .2, .1}, {.1, .3, .6}, {.1, .4, .5}};
  const THgCluster tree = BuildTree(rows, dmKullbackLeibler, cdCentroid);
  ASSERT_EQ(tree.Nodes.size(), 2u);
  EXPECT_EQ(tree.Nodes[0]->arm1->Index, 1);
  EXPECT_EQ(tree.Dist(0, 1), HistogramDistance(dmKullbackLeibler, rows[0], rows[1]));
  EXPECT_NE(tree.Dist(0, 1), HistogramDistance(dmKullbackLeibler, rows[1], rows[0]));
  const V centroid = tree.Nodes[0]->Features;
  EXPECT_EQ(tree.Tip->arm1->Index, 0);
  EXPECT_EQ(tree.Tip->Distance, HistogramDistance(dmKullbackLeibler, rows[0], centroid));
  EXPECT_NE(tree.Tip->Distance, HistogramDistance(dmKullbackLeibler, centroid, rows[0]));
}

// The merge rules taken literally: the working list shrinks by the two merged clusters, the node
// is appended, the whole upper triangle is scanned for the first minimum, "Min", "Max" and "Mean"
// look at every pair of member leaves, and Ward's cost applies to leaf pairs as well.
std::vector<TMerge> LiteralMerges(const Rows& rows, int32_t metric, TClusterDistance linkage) {
  struct TCl {
    int32_t Index;
    std::vector<int> Leaves;
    V Features;
  };
  const int n = static_cast<int>(rows.size());
  std::vector<std::vector<double>> leaf(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) leaf[i][j] = leaf[j][i] = HistogramDistance(metric, rows[i], rows[j]);
  std::vector<TCl> work;
  for (int i = 0; i < n; ++i) work.push_back({i, {i}, rows[i]});
  std::vector<std::vector<double>> w = leaf;
  if (linkage == cdWard)
    for (auto& r : w)
      for (auto& d : r) d = d * d / 2;
  std::vector<TMerge> out;
  for (int step = 0; step + 1 < n; ++step) {
    int bi = -1, bj = -1;
    for (size_t i = 0; i < work.size(); ++i)
      for (size_t j = i + 1; j < work.size(); ++j)
        if (bi < 0 || w[i][j] < w[bi][bj]) {
          bi = static_cast<int>(i);
          bj = static_cast<int>(j);
        }
    const TCl a = work[bi], b = work[bj];
    out.push_back({a.Index, b.Index, w[bi][bj]});
    TCl node{n + step, a.Leaves, V(a.Features.size())};
    node.Leaves.insert(node.Leaves.end(), b.Leaves.begin(), b.Leaves.end());
    const double na = static_cast<double>(a.Leaves.size()), nb = static_cast<double>(b.Leaves.size());
    for (size_t i = 0; i < node.Features.size(); ++i)
      node.Features[i] = (na * a.Features[i] + nb * b.Features[i]) / (na + nb);
    for (int idx : {bj, bi}) {
      work.erase(work.begin() + idx);
      w.erase(w.begin() + idx);
      for (auto& r : w) r.erase(r.begin() + idx);
    }
    std::vector<double> col;
    for (const TCl& c : work) {
      double d = 0;
      if (linkage == cdCentroid || linkage == cdWard) {
        d = HistogramDistance(metric, c.Features, node.Features);
        const double nc = static_cast<double>(c.Leaves.size()), nn = static_cast<double>(node.Leaves.size());
        if (linkage == cdWard) d = d * d * nc * nn / (nc + nn);
      } else {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo, sum = 0;
        for (int p : c.Leaves)
          for (int q : node.Leaves) {
            lo = std::min(lo, leaf[p][q]);
            hi = std::max(hi, leaf[p][q]);
            sum += leaf[p][q];
          }
        d = linkage == cdMin ? lo : linkage == cdMax ? hi : sum / (c.Leaves.size() * node.Leaves.size());
      }
      col.push_back(d);
    }
    for (size_t i = 0; i < w.size(); ++i) w[i].push_back(col[i]);
    col.push_back(0);
    w.push_back(col);
    work.push_back(node);
  }
  return out;
}

TEST(HgCluster, BuildMatchesTheLiteralMergeRules) {
  test::TSplitMix rnd(11);
  struct TSet {
    std::string Name;
    Rows Points;
    std::vector<int32_t> Metrics;
  };
  std::vector<TSet> sets;
  for (int s = 0; s < 4; ++s) {
    // Whole numbers on a short line: distances tie all the time.
    Rows line(18 + s);
    for (auto& p : line) p = {std::floor(13 * rnd.Uniform())};
    sets.push_back({"integer line " + std::to_string(s), line, {dmEuclidean}});
    // Small random histograms: no ties, every metric (KL not symmetric).
    Rows hist(15 + 3 * s, V(8));
    for (auto& h : hist)
      for (auto& v : h) v = rnd.Uniform() < 0.2 ? 0.0 : rnd.Uniform();
    sets.push_back(
        {"histograms " + std::to_string(s),
         hist,
         {dmEuclidean, dmEuclideanRelative, dmEarthMover, dmKolmogorovSmirnov, dmKullbackLeibler}});
  }
  for (const auto& set : sets)
    for (int32_t metric : set.Metrics)
      for (int32_t l = cdCentroid; l <= cdWard; ++l) {
        const auto linkage = static_cast<TClusterDistance>(l);
        SCOPED_TRACE(set.Name + ", " + std::string(ClusterMetricNames[metric]) + ", " +
                     std::string(ClusterDistanceNames[l]));
        const auto want = LiteralMerges(set.Points, metric, linkage);
        const auto got = Merges(BuildTree(set.Points, metric, linkage));
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) {
          ASSERT_EQ(got[k].Arm1, want[k].Arm1) << "merge " << k;
          ASSERT_EQ(got[k].Arm2, want[k].Arm2) << "merge " << k;
          ASSERT_TRUE(Near(got[k].Distance, want[k].Distance, 1e-12, 1e-15)) << "merge " << k;
        }
      }
}

TEST(HgCluster, CutAtStepNumbersClustersByDescendingSize) {
  THgCluster tree = BuildTree(kPlane, dmEuclidean, cdCentroid);  // AB, CD, ABCD, all
  struct TCut {
    int32_t Step;
    std::vector<int32_t> Ids;
  };
  const TCut cuts[] = {
      {-1, {0, 1, 2, 3, 4}},  // no merge: each sample alone, in sample order
      {0, {0, 0, 1, 2, 3}},   // AB
      {1, {0, 0, 1, 1, 2}},   // AB and CD are equal in size: the one with the first sample first
      {2, {0, 0, 0, 0, 1}},   // ABCD
      {3, {0, 0, 0, 0, 0}},  {40, {0, 0, 0, 0, 0}},  // beyond the last merge: still one cluster
  };
  for (const auto& c : cuts) {
    std::vector<int32_t> ids = {7};
    int32_t count = -5;
    tree.CutAtStep(c.Step, ids, count);
    EXPECT_EQ(ids, c.Ids) << "step " << c.Step;
    EXPECT_EQ(count, *std::max_element(c.Ids.begin(), c.Ids.end()) + 1) << "step " << c.Step;
    EXPECT_EQ(tree.ClusterCount, count);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(tree.Samples[i]->Kluster, ids[i]);
  }
  // The largest cluster gets id 0 although sample 0 comes first.
  THgCluster far = BuildTree({{0}, {100}, {101}, {102}}, dmEuclidean, cdMin);
  std::vector<int32_t> ids;
  int32_t count = 0;
  far.CutAtStep(1, ids, count);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 0, 0, 0}));
  EXPECT_EQ(far.Nodes[1]->Kluster, 0);
  EXPECT_EQ(far.Nodes[2]->Kluster, -1);
}

TEST(HgCluster, ElbowCutsAfterTheLastCheapMerge) {
  // Three tight groups far apart: six small merges, then two large ones.
  const Rows groups = {{0}, {0.1}, {0.2}, {10}, {10.1}, {10.3}, {20}, {20.2}, {20.3}};
  THgCluster tree = BuildTree(groups, dmEuclidean, cdCentroid);
  EXPECT_EQ(tree.CutStep, 5);
  std::vector<int32_t> ids;
  int32_t count = 0;
  tree.CutAtStep(tree.CutStep, ids, count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 2, 2, 2}));

  // The hand-worked plane: merge distances 1, 2, √9.25, √72.8125; the third lies farthest below
  // the chord, so the cut leaves ABCD and E.
  EXPECT_EQ(BuildTree(kPlane, dmEuclidean, cdCentroid).CutStep, 2);

  struct TCase {
    const char* Name;
    Rows Points;
    int32_t CutStep;
  };
  const TCase cases[] = {
      // Growing gaps 4, 7, 8 under single linkage: a concave curve lies above its chord, the sum
      // of the distances is negative, and the cut takes every merge.
      {"concave", {{0}, {4}, {11}, {19}}, 2},
      // Even gaps: the points lie on the chord, the sum is 0.
      {"straight", {{0}, {3}, {6}, {9}}, 2},
      {"all equal", {{5}, {5}, {5}, {5}}, 2},
      {"two samples", {{0}, {1}}, 0},
      {"one sample", {{0}}, -1},
      {"no samples", {}, -1},
  };
  for (const auto& c : cases) {
    const THgCluster t = BuildTree(c.Points, dmEuclidean, cdMin);
    EXPECT_EQ(t.CutStep, c.CutStep) << c.Name;
  }
}

TEST(HgCluster, OneOrNoSampleMakesNoMerge) {
  THgCluster one = BuildTree({{1, 2, 3}}, dmKullbackLeibler, cdWard);
  EXPECT_TRUE(one.Nodes.empty());
  EXPECT_EQ(one.Tip, one.Samples[0].get());
  EXPECT_TRUE(one.Elbow.empty());
  std::vector<int32_t> ids;
  int32_t count = 0;
  one.CutAtStep(one.CutStep, ids, count);
  EXPECT_EQ(ids, (std::vector<int32_t>{0}));
  EXPECT_EQ(count, 1);

  THgCluster none = BuildTree({}, dmEuclidean, cdCentroid);
  EXPECT_EQ(none.Tip, nullptr);
  none.CutAtStep(3, ids, count);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(count, 0);
}

// --- The plate sequence ---

// Six wells: two shapes of three wells each, with different totals.
Rows SixWells() {
  return {{10, 80, 10, 0}, {0, 10, 80, 10}, {20, 160, 20, 0}, {0, 5, 40, 5}, {5, 42, 3, 0}, {0, 11, 78, 11}};
}

TEST(ClusterWellHistograms, RequestedAmountsFromOneToMoreThanTheWells) {
  const Rows wells = SixWells();
  struct TCase {
    int32_t Requested;
    int32_t Count;
  };
  for (const TCase c : {TCase{1, 1}, TCase{2, 2}, TCase{5, 5}, TCase{6, 6}, TCase{7, 6}, TCase{1000, 6}}) {
    for (int32_t l = cdCentroid; l <= cdWard; ++l) {
      const TWellClusters r = ClusterWellHistograms(wells, dmEuclidean, l, c.Requested);
      EXPECT_EQ(r.Count, c.Count) << "requested " << c.Requested << ", " << ClusterDistanceNames[l];
      ASSERT_EQ(r.Ids.size(), wells.size());
      ASSERT_EQ(r.Members.size(), static_cast<size_t>(r.Count));
      for (size_t k = 1; k < r.Members.size(); ++k) EXPECT_GE(r.Members[k - 1].size(), r.Members[k].size());
      for (int32_t id = 0; id < r.Count; ++id)
        for (int32_t i : r.Members[id]) EXPECT_EQ(r.Ids[i], id);
    }
  }
  // Two requested: the two shapes, whatever their totals; the clusters keep the counts as given.
  const TWellClusters two = ClusterWellHistograms(wells, dmEarthMover, cdMean, 2);
  EXPECT_EQ(two.Ids, (std::vector<int32_t>{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(two.Members, (std::vector<std::vector<int32_t>>{{0, 2, 4}, {1, 3, 5}}));
  ASSERT_EQ(two.Histograms.size(), 2u);
  EXPECT_EQ(two.Histograms[1], (Rows{wells[1], wells[3], wells[5]}));
  // The elbow finds the same two.
  EXPECT_EQ(ClusterWellHistograms(wells, dmEuclidean, cdCentroid, 0).Ids, two.Ids);
}

// A plate clustered again gives what it gave, and any change of the histograms (a bin, the sign
// of a zero) or of the settings gives what a first clustering of those gives.
TEST(ClusterWellHistograms, RepeatedCallsAnswerTheirOwnInputs) {
  const Rows wells = SixWells();
  Rows moved = wells;
  moved[4] = {0, 4, 43, 3};  // well 5 takes the second shape
  Rows signedZero = wells;
  signedZero[0][3] = -0.0;
  struct TCall {
    const Rows* Input;
    int32_t Metric, Linkage, Requested;
  };
  const TCall calls[] = {{&wells, dmEuclidean, cdCentroid, 2},      {&wells, dmEuclidean, cdCentroid, 2},
                         {&moved, dmEuclidean, cdCentroid, 2},      {&wells, dmEuclidean, cdCentroid, 3},
                         {&wells, dmEarthMover, cdCentroid, 2},     {&wells, dmEuclidean, cdWard, 2},
                         {&signedZero, dmEuclidean, cdCentroid, 2}, {&wells, dmEuclidean, cdCentroid, 2}};
  std::vector<TWellClusters> first;
  for (const TCall& c : calls)
    first.push_back(ClusterWellHistograms(*c.Input, c.Metric, c.Linkage, c.Requested));
  EXPECT_EQ(first[2].Ids[4], first[2].Ids[1]) << "the moved well is not answered from before";
  EXPECT_NE(first[2].Ids[4], first[2].Ids[0]);
  EXPECT_EQ(first[3].Count, 3) << "nor the plate cut into three";
  EXPECT_EQ(first[6].Histograms[0][0][3], 0.0);
  EXPECT_TRUE(std::signbit(first[6].Histograms[0][0][3])) << "the histograms come back as given";
  // Each again after another: the same as the first answer.
  for (size_t i = 0; i < std::size(calls); ++i) {
    const TCall& c = calls[(i + 3) % std::size(calls)];
    ClusterWellHistograms(*calls[i].Input, calls[i].Metric, calls[i].Linkage, calls[i].Requested);
    const TWellClusters again = ClusterWellHistograms(*c.Input, c.Metric, c.Linkage, c.Requested);
    const TWellClusters& want = first[(i + 3) % std::size(calls)];
    EXPECT_EQ(again.Ids, want.Ids) << "call " << (i + 3) % std::size(calls);
    EXPECT_EQ(again.Count, want.Count);
    EXPECT_EQ(again.Members, want.Members);
    EXPECT_EQ(again.Histograms.size(), want.Histograms.size());
  }
}

TEST(ClusterWellHistograms, IdenticalEmptyAndSingleWellsUnderEveryMetric) {
  const V shape = {0, 3, 9, 4, 1};
  for (int32_t m = dmEuclidean; m <= dmKullbackLeibler; ++m)
    for (int32_t l = cdCentroid; l <= cdWard; ++l) {
      SCOPED_TRACE(std::string(ClusterMetricNames[m]) + ", " + std::string(ClusterDistanceNames[l]));
      // Identical wells (any total) are at distance 0: the elbow keeps them together.
      const TWellClusters same = ClusterWellHistograms({shape, shape, {0, 6, 18, 8, 2}, shape}, m, l, 0);
      EXPECT_EQ(same.Count, 1);
      // Two identical wells among others are merged first.
      THgCluster tree;
      tree.DistanceFunction = m;
      tree.ClusterMetric = static_cast<TClusterDistance>(l);
      // (Under KullBack-Leibler wells without a common bin are at 0 as well, so these overlap.)
      tree.Build({{5, 2, 1, 0, 0}, shape, {0, 1, 1, 2, 9}, shape});
      EXPECT_EQ(tree.Nodes[0]->arm1->Index, 1);
      EXPECT_EQ(tree.Nodes[0]->arm2->Index, 3);
      EXPECT_EQ(tree.Nodes[0]->Distance, 0.0);
      // Wells without counts stay 0 and give finite distances.
      const TWellClusters empty = ClusterWellHistograms({V(5, 0.0), V(5, 0.0), shape}, m, l, 0);
      for (double e : tree.Elbow) EXPECT_TRUE(std::isfinite(e));
      EXPECT_GE(empty.Count, 1);
      EXPECT_EQ(empty.Ids[0], empty.Ids[1]);
      // One well.
      const TWellClusters single = ClusterWellHistograms({shape}, m, l, 0);
      EXPECT_EQ(single.Ids, (std::vector<int32_t>{0}));
      EXPECT_EQ(single.Count, 1);
      EXPECT_EQ(ClusterWellHistograms({shape}, m, l, 3).Count, 1);
    }
  // Wells whose histograms have no bins at all.
  for (int32_t m = dmEuclidean; m <= dmKullbackLeibler; ++m)
    EXPECT_EQ(ClusterWellHistograms({{}, {}, {}}, m, cdWard, 0).Ids, (std::vector<int32_t>{0, 0, 0}));
  const TWellClusters none = ClusterWellHistograms({}, dmEuclidean, cdCentroid, 2);
  EXPECT_TRUE(none.Ids.empty());
  EXPECT_EQ(none.Count, 0);
  EXPECT_TRUE(none.Members.empty());
}

TEST(ClusterWellHistograms, UnreadableCountsAreZeroedWithAWarning) {
  TErrorList::TakeAll();
  TErrorList::SetShowWarning(true);
  Rows wells = SixWells();
  wells[2][3] = std::numeric_limits<double>::quiet_NaN();
  wells[5][0] = std::numeric_limits<double>::infinity();
  const TWellClusters r = ClusterWellHistograms(wells, dmKullbackLeibler, cdWard, 2);
  TErrorList::SetShowWarning(false);
  EXPECT_EQ(r.Ids, (std::vector<int32_t>{0, 1, 0, 1, 0, 1}));
  const auto lines = TErrorList::TakeAll();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "WARNING: Clustering: histogram values that are not numbers were counted as 0 (2).");
  // The histograms handed back are the ones given.
  EXPECT_TRUE(std::isnan(r.Histograms[0][1][3]));
}

TEST(ClusterWellHistograms, ChoicesOutsideTheListsActAsTheFirst) {
  const Rows wells = SixWells();
  for (int32_t bad : {-1, 5, 1000}) {
    EXPECT_EQ(ClusterWellHistograms(wells, bad, cdMax, 3).Ids,
              ClusterWellHistograms(wells, dmEuclidean, cdMax, 3).Ids);
    EXPECT_EQ(ClusterWellHistograms(wells, dmEarthMover, bad, 3).Ids,
              ClusterWellHistograms(wells, dmEarthMover, cdCentroid, 3).Ids);
  }
  EXPECT_EQ(ClusterDistanceFromIndex(4), cdWard);
  EXPECT_EQ(ClusterDistanceFromIndex(-1), cdCentroid);
}

TEST(ClusterWellHistograms, DnaProfilesGroupByPloidyFamily) {
  // Four families (G1 at 2C, 3C, 4C and 6C; G2 at twice that), 24 wells each. Asked for four
  // clusters, every metric and linkage is scored by the adjusted Rand index against the families.
  const test::TDnaPlate plate = test::MakeDnaPlate({2, 3, 4, 6}, 24, 2024);
  std::vector<int32_t> oneCluster(plate.Family.size(), 0), relabelled = plate.Family;
  for (auto& f : relabelled) f = 3 - f;
  ASSERT_EQ(test::AdjustedRandIndex(plate.Family, relabelled), 1.0);
  ASSERT_EQ(test::AdjustedRandIndex(plate.Family, oneCluster), 0.0);

  // Asserted where the plate leaves no doubt: Ward under every metric, and every linkage under
  // the two metrics that compare shapes independent of peak height. The rest is printed.
  auto mustFind = [](int32_t m, int32_t l) {
    return l == cdWard || m == dmEuclideanRelative || m == dmKolmogorovSmirnov;
  };
  std::string table = "ARI / clusters at the elbow";
  for (auto name : ClusterDistanceNames) table += "\t" + std::string(name);
  for (int32_t m = dmEuclidean; m <= dmKullbackLeibler; ++m) {
    table += "\n" + std::string(ClusterMetricNames[m]);
    table.resize(table.size() + 27 - ClusterMetricNames[m].size(), ' ');
    for (int32_t l = cdCentroid; l <= cdWard; ++l) {
      const TWellClusters r = ClusterWellHistograms(plate.Histograms, m, l, 4);
      const double ari = test::AdjustedRandIndex(plate.Family, r.Ids);
      const TWellClusters automatic = ClusterWellHistograms(plate.Histograms, m, l, 0);
      char cell[48];
      std::snprintf(cell, sizeof cell, "\t%.3f/%d", ari, automatic.Count);
      table += cell;
      EXPECT_EQ(r.Count, 4);
      if (mustFind(m, l)) {
        EXPECT_GE(ari, 0.9) << ClusterMetricNames[m] << ", " << ClusterDistanceNames[l];
      }
    }
  }
  std::printf("%s\n", table.c_str());
}

}  // namespace
}  // namespace quorix
