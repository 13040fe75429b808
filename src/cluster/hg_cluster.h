#pragma once
// Agglomerative cluster tree of well histograms: pairwise distances with one metric, merges by one
// linkage rule, the elbow of the merge distances, and cuts into clusters. ClusterWellHistograms is
// the whole sequence the band gates run on a plate.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "cluster/histogram_distance.h"
#include "numeric/linear_algebra.h"

namespace quorix {

class TMultiThread;

// The "Intercluster Distance" choices, in their order.
enum TClusterDistance : int32_t { cdCentroid, cdMin, cdMax, cdMean, cdWard };

inline constexpr std::array<std::string_view, 5> ClusterDistanceNames = {"Centroid", "Min", "Max", "Mean",
                                                                         "Ward"};

// An index read from settings or a project; one outside the choices gives cdCentroid.
TClusterDistance ClusterDistanceFromIndex(int32_t index);

// One leaf (a histogram) or one merge node of the tree.
struct THGSample {
  int32_t Index = 0;             // leaves 0 … n−1 in input order, node k is n + k
  int32_t MemberCount = 1;       // leaves below
  int32_t Step = -1;             // merge number of a node; −1 for a leaf
  int32_t Level = 0;             // height above the leaves (0 for a leaf)
  int32_t Kluster = -1;          // cluster id after a cut, −1 for none
  std::vector<double> Features;  // the histogram, or the member-weighted centroid of a node
  THGSample* arm1 = nullptr;     // the two merged children: arm1 the earlier in the working
  THGSample* arm2 = nullptr;     // order, arm2 the later; none for a leaf
  double Distance = 0;           // merge distance of a node

  bool IsLeaf() const { return arm1 == nullptr; }
};

class THgCluster {
 public:
  // Builds the tree over the histograms with DistanceFunction and ClusterMetric (set them first);
  // sets Samples, Nodes, Tip, Dist, Elbow and CutStep. Histograms of different lengths are
  // compared as if the shorter ones had empty bins at the end; values that are not finite numbers
  // count as 0 (reported as a warning).
  void Build(const std::vector<std::vector<double>>& histograms);
  // Cluster ids after the merges 0 … step (none when step < 0): ids[i] for sample i, numbered by
  // cluster size, largest first (equal sizes keep the order of their first sample); count is the
  // number of clusters.
  void CutAtStep(int32_t step, std::vector<int32_t>& ids, int32_t& count);

  THGSample* Tip = nullptr;                         // the root (none without samples)
  std::vector<std::unique_ptr<THGSample>> Samples;  // the leaves
  std::vector<std::unique_ptr<THGSample>> Nodes;    // the merges, in merge order
  TMatrix Dist;                                     // leaf distances, symmetric
  int32_t SampleCount = 0;
  int32_t Count = 0;                            // merges done
  int32_t DistanceFunction = dmEuclidean;       // the metric (an index of ClusterMetricNames)
  TClusterDistance ClusterMetric = cdCentroid;  // the linkage
  TMultiThread* Pool = nullptr;                 // shares the leaf distances when set (same result)
  int32_t CutStep = -1;                         // the elbow step (−1 without merges)
  int32_t ClusterCount = 0;                     // clusters after the last cut
  std::vector<double> Elbow;                    // merge distances in merge order

 private:
  void Merge(const THistogramMetric& metric, int bins);
  void FindRowMinimum(int slot);
  void FindCutStep();

  // Working state of Build. Clusters live in slots: a merge puts its node into the slot of its
  // first child and frees the other. The working order (rows and columns scanned in order for
  // the closest pair) is the order of fKey: leaves by index, each node after everything before it.
  TMatrix TempDist;                     // working distances by slot
  TMatrix fSumDist;                     // "Mean": sums of the leaf distances by slot
  std::vector<THGSample*> TempSamples;  // the cluster in each slot, or none
  std::vector<int32_t> fKey;            // working order of each slot
  std::vector<double> fPrepared;        // prepared metric row per slot (centroid linkages)
  std::vector<double> fRowMin;          // per slot: smallest distance to a later cluster …
  std::vector<int32_t> fRowArg;         // … and its slot (−1 when no later cluster exists)
  std::vector<double> fNewDist;         // scratch: the distances of a new node
};

// What the band gates keep of one clustering of a plate's wells.
struct TWellClusters {
  std::vector<int32_t> Ids;                                  // cluster id of each input histogram
  int32_t Count = 0;                                         // number of clusters
  std::vector<std::vector<int32_t>> Members;                 // per cluster: input indexes, ascending
  std::vector<std::vector<std::vector<double>>> Histograms;  // per cluster: the input histograms
};

// The clustering of a plate: each histogram (one per well with data, in the wells' visiting order)
// normalised to unit sum, the tree built with the metric and linkage indexes, then cut into
// `requested` clusters when it is positive (every well its own cluster when it exceeds the number
// of wells) and at the elbow otherwise. Histograms keeps the histograms as given.
TWellClusters ClusterWellHistograms(const std::vector<std::vector<double>>& histograms, int32_t metric,
                                    int32_t linkage, int32_t requested, TMultiThread* pool = nullptr);

}  // namespace quorix
