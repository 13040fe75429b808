#include "cluster/hg_cluster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>

#include "infra/parallel_chunks.h"

namespace quorix {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A distance that could not be computed sorts after every other one.
double Usable(double d) { return std::isnan(d) ? kInf : d; }

}  // namespace

TClusterDistance ClusterDistanceFromIndex(int32_t index) {
  return index >= cdCentroid && index <= cdWard ? static_cast<TClusterDistance>(index) : cdCentroid;
}

void THgCluster::Build(const std::vector<std::vector<double>>& histograms) {
  Tip = nullptr;
  Samples.clear();
  Nodes.clear();
  Elbow.clear();
  Count = 0;
  CutStep = -1;
  ClusterCount = 0;
  const int n = static_cast<int>(histograms.size());
  SampleCount = n;
  size_t longest = 0;
  for (const auto& h : histograms) longest = std::max(longest, h.size());
  const int bins = static_cast<int>(longest);

  int nonFinite = 0;
  for (int i = 0; i < n; ++i) {
    auto s = std::make_unique<THGSample>();
    s->Index = i;
    s->Features.assign(bins, 0.0);
    std::copy(histograms[i].begin(), histograms[i].end(), s->Features.begin());
    nonFinite += ClearNonFinite(s->Features);
    Samples.push_back(std::move(s));
  }
  ReportClearedBins("Clustering", nonFinite);

  const THistogramMetric metric(DistanceFunction);
  const int width = metric.Width(bins);
  fPrepared.assign(static_cast<size_t>(n) * width, 0.0);
  for (int i = 0; i < n; ++i)
    metric.Prepare(Samples[i]->Features.data(), bins, fPrepared.data() + size_t(i) * width);
  Dist.Resize(n, n, 0.0);
  // Each pair once, rows shared among the workers (every entry is written by one of them).
  ForEachChunk(Pool, size_t(n), 4, [&](size_t, size_t first, size_t last) {
    for (int i = int(first); i < int(last); ++i)
      for (int j = i + 1; j < n; ++j)
        Dist(i, j) = Dist(j, i) = Usable(
            metric.Distance(fPrepared.data() + size_t(i) * width, fPrepared.data() + size_t(j) * width, bins));
  });

  if (n == 1) Tip = Samples[0].get();
  if (n >= 2) {
    TempDist = Dist;
    if (ClusterMetric == cdMean) fSumDist = Dist;
    // Ward's cost d²·n₁n₂/(n₁+n₂) holds for leaf pairs too (d²/2): with plain leaf distances the
    // merge order would depend on whether the metric's values lie below or above 1.
    if (ClusterMetric == cdWard)
      for (double& d : TempDist.Data()) d = d * d / 2;
    TempSamples.resize(n);
    fKey.resize(n);
    fRowMin.assign(n, kInf);
    fRowArg.assign(n, -1);
    fNewDist.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
      TempSamples[i] = Samples[i].get();
      fKey[i] = i;
    }
    for (int i = 0; i < n; ++i) FindRowMinimum(i);
    while (Count < n - 1) Merge(metric, bins);
    Tip = Nodes.back().get();
  }
  for (const auto& node : Nodes) Elbow.push_back(node->Distance);
  FindCutStep();
}

void THgCluster::FindRowMinimum(int s) {
  // The first minimum of row s in the working order: smallest distance, then earliest column.
  double best = kInf;
  int arg = -1;
  int32_t argKey = std::numeric_limits<int32_t>::max();
  const int slots = static_cast<int>(TempSamples.size());
  const double* row = TempDist.Row(s);
  for (int t = 0; t < slots; ++t) {
    if (TempSamples[t] == nullptr || fKey[t] <= fKey[s]) continue;
    const double d = row[t];
    if (d < best || (d == best && fKey[t] < argKey)) {
      best = d;
      arg = t;
      argKey = fKey[t];
    }
  }
  fRowMin[s] = best;
  fRowArg[s] = arg;
}

void THgCluster::Merge(const THistogramMetric& metric, int bins) {
  const int slots = static_cast<int>(TempSamples.size());
  const int n = SampleCount;
  // The closest pair: rows in the working order, the first minimum wins.
  int a = -1;
  double best = kInf;
  int32_t bestKey = std::numeric_limits<int32_t>::max();
  for (int s = 0; s < slots; ++s) {
    if (TempSamples[s] == nullptr || fRowArg[s] < 0) continue;
    if (fRowMin[s] < best || (fRowMin[s] == best && fKey[s] < bestKey)) {
      best = fRowMin[s];
      a = s;
      bestKey = fKey[s];
    }
  }
  const int b = fRowArg[a];
  THGSample* A = TempSamples[a];
  THGSample* B = TempSamples[b];

  auto node = std::make_unique<THGSample>();
  const int32_t step = Count;
  const double na = A->MemberCount, nb = B->MemberCount;
  node->Index = n + step;
  node->Step = step;
  node->MemberCount = A->MemberCount + B->MemberCount;
  node->Level = 1 + std::max(A->Level, B->Level);
  node->arm1 = A;
  node->arm2 = B;
  node->Distance = TempDist(a, b);
  node->Features.resize(bins);
  for (int i = 0; i < bins; ++i) node->Features[i] = (na * A->Features[i] + nb * B->Features[i]) / (na + nb);

  // The node's distance to every remaining cluster c (c comes earlier in the working order).
  const double nn = node->MemberCount;
  const int width = metric.Width(bins);
  const bool centroids = ClusterMetric == cdCentroid || ClusterMetric == cdWard;
  double* prepared = fPrepared.data() + size_t(a) * width;
  if (centroids) metric.Prepare(node->Features.data(), bins, prepared);
  for (int c = 0; c < slots; ++c) {
    if (TempSamples[c] == nullptr || c == a || c == b) continue;
    const double da = TempDist(c, a), db = TempDist(c, b);
    double d;
    switch (ClusterMetric) {
      case cdMin:
        d = std::min(da, db);
        break;
      case cdMax:
        d = std::max(da, db);
        break;
      case cdMean: {
        // Mean of all leaf pairs: sum over both children's pairs / (n_c · n_node). The sums are
        // kept apart so that the mean is always one division of a plain sum.
        const double sum = fSumDist(c, a) + fSumDist(c, b);
        fSumDist(c, a) = fSumDist(a, c) = sum;  // slot a becomes the node's below
        d = sum / (TempSamples[c]->MemberCount * nn);
        break;
      }
      default: {
        d = metric.Distance(fPrepared.data() + size_t(c) * width, prepared, bins);
        if (ClusterMetric == cdWard) {
          const double nc = TempSamples[c]->MemberCount;
          d = d * d * nc * nn / (nc + nn);
        }
      }
    }
    fNewDist[c] = Usable(d);
  }

  TempSamples[b] = nullptr;
  TempSamples[a] = node.get();
  fKey[a] = n + step;
  fRowArg[b] = -1;
  fRowMin[a] = kInf;  // the node is last in the working order: nothing after it
  fRowArg[a] = -1;
  for (int c = 0; c < slots; ++c) {
    if (TempSamples[c] == nullptr || c == a) continue;
    TempDist(c, a) = TempDist(a, c) = fNewDist[c];
  }
  for (int c = 0; c < slots; ++c) {
    if (TempSamples[c] == nullptr || c == a) continue;
    if (fRowArg[c] == a || fRowArg[c] == b)
      FindRowMinimum(c);  // its closest later cluster was merged away
    else if (fRowArg[c] < 0 || fNewDist[c] < fRowMin[c]) {
      // The node is later than every column of row c, so it wins only when strictly closer.
      fRowMin[c] = fNewDist[c];
      fRowArg[c] = a;
    }
  }
  Nodes.push_back(std::move(node));
  Count = step + 1;
}

void THgCluster::FindCutStep() {
  // The point of the merge-distance curve farthest below the chord from its first to its last
  // point (signed perpendicular distance, positive below the chord).
  const int last = static_cast<int>(Elbow.size()) - 1;
  CutStep = last;
  if (last < 2) return;
  const double y0 = Elbow[0], dx = last, dy = Elbow[last] - y0;
  const double len = std::hypot(dx, dy);
  if (!(len > 0) || !std::isfinite(len)) return;
  double sum = 0, bestValue = -kInf;
  int bestK = last;
  for (int k = 0; k <= last; ++k) {
    const double d = (dy * k - dx * (Elbow[k] - y0)) / len;
    sum += d;
    if (d > bestValue) {
      bestValue = d;
      bestK = k;
    }
  }
  if (sum > 0) CutStep = bestK;
}

void THgCluster::CutAtStep(int32_t step, std::vector<int32_t>& ids, int32_t& count) {
  for (auto& s : Samples) s->Kluster = -1;
  for (auto& s : Nodes) s->Kluster = -1;
  count = 0;
  step = std::min<int32_t>(step, static_cast<int32_t>(Nodes.size()) - 1);
  std::vector<THGSample*> stack;
  for (int32_t k = step; k >= 0; --k) {
    if (Nodes[k]->Kluster >= 0) continue;  // inside the subtree of a later merge
    stack.push_back(Nodes[k].get());
    while (!stack.empty()) {
      THGSample* s = stack.back();
      stack.pop_back();
      s->Kluster = count;
      if (!s->IsLeaf()) {
        stack.push_back(s->arm1);
        stack.push_back(s->arm2);
      }
    }
    ++count;
  }
  for (auto& s : Samples)
    if (s->Kluster < 0) s->Kluster = count++;

  // Renumber by cluster size, largest first; equal sizes in the order of their first sample.
  std::vector<int32_t> size(count, 0), first(count, -1), order(count), newId(count);
  for (size_t i = 0; i < Samples.size(); ++i) {
    const int32_t id = Samples[i]->Kluster;
    ++size[id];
    if (first[id] < 0) first[id] = static_cast<int32_t>(i);
  }
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
    return size[x] != size[y] ? size[x] > size[y] : first[x] < first[y];
  });
  for (int32_t i = 0; i < count; ++i) newId[order[i]] = i;
  ids.resize(Samples.size());
  for (size_t i = 0; i < Samples.size(); ++i) ids[i] = Samples[i]->Kluster = newId[Samples[i]->Kluster];
  for (auto& s : Nodes)
    if (s->Kluster >= 0) s->Kluster = newId[s->Kluster];
  ClusterCount = count;
}

namespace {

// The last clustering and what it was made from: opening a plate, placing its bands and refreshing
// cluster the same histograms again, and the result would be the same.
struct TLastClustering {
  std::mutex Mutex;
  bool Valid = false;
  std::vector<std::vector<double>> Input;
  int32_t Metric = 0, Linkage = 0, Requested = 0;
  int NonFinite = 0;
  TWellClusters Result;

  bool Same(const std::vector<std::vector<double>>& histograms, int32_t metric, int32_t linkage,
            int32_t requested) const {
    if (!Valid || Metric != metric || Linkage != linkage || Requested != requested ||
        Input.size() != histograms.size())
      return false;
    for (size_t i = 0; i < Input.size(); ++i)  // bit for bit: -0 and NaN bins included
      if (Input[i].size() != histograms[i].size() ||
          std::memcmp(Input[i].data(), histograms[i].data(), Input[i].size() * sizeof(double)) != 0)
        return false;
    return true;
  }
};

TLastClustering& LastClustering() {
  static TLastClustering last;
  return last;
}

}  // namespace

TWellClusters ClusterWellHistograms(const std::vector<std::vector<double>>& histograms, int32_t metric,
                                    int32_t linkage, int32_t requested, TMultiThread* pool) {
  TLastClustering& last = LastClustering();
  {
    std::lock_guard<std::mutex> lock(last.Mutex);
    if (last.Same(histograms, metric, linkage, requested)) {
      ReportClearedBins("Clustering", last.NonFinite);
      return last.Result;
    }
  }
  std::vector<std::vector<double>> rows = histograms;
  int nonFinite = 0;
  bool finite = true;
  for (auto& r : rows) {
    nonFinite += ClearNonFinite(r);
    NormaliseToUnitSum(r);
    for (double v : r) finite = finite && std::isfinite(v);
  }
  ReportClearedBins("Clustering", nonFinite);

  THgCluster tree;
  tree.DistanceFunction = metric;
  tree.ClusterMetric = ClusterDistanceFromIndex(linkage);
  tree.Pool = pool;
  tree.Build(rows);
  const int32_t step = requested > 0 ? tree.Count - requested : tree.CutStep;

  TWellClusters result;
  tree.CutAtStep(step, result.Ids, result.Count);
  result.Members.resize(result.Count);
  result.Histograms.resize(result.Count);
  for (size_t i = 0; i < result.Ids.size(); ++i) {
    result.Members[result.Ids[i]].push_back(static_cast<int32_t>(i));
    result.Histograms[result.Ids[i]].push_back(histograms[i]);
  }
  // Kept unless the tree had bins of its own to clear (it reports them, and a reuse would not).
  if (finite) {
    std::lock_guard<std::mutex> lock(last.Mutex);
    last.Valid = true;
    last.Input = histograms;
    last.Metric = metric;
    last.Linkage = linkage;
    last.Requested = requested;
    last.NonFinite = nonFinite;
    last.Result = result;
  }
  return result;
}

}  // namespace quorix
