#pragma once
// The multi-band gate: the band gates of the reporter parameter for the whole plate. It fits one
// band model per band gate to the plate's total histogram, refits the same models to every well's
// histogram, answers the per-band statistics of the tables (counts, percentages, means, CVs,
// areas, probabilities, ploidy and chromosome numbers) and prepares the well histograms for
// clustering and principal component analysis. Each reporter parameter keeps its own bands in the
// plate data.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/hg_cluster.h"
#include "cluster/histogram_distance.h"
#include "fitting/band_list.h"
#include "fitting/dna_analysis.h"
#include "fitting/histogram.h"
#include "gates/band_gate.h"
#include "gates/stat_gate.h"
#include "plate_events/par_descriptor.h"
#include "plate_layout/nwell_plate.h"

namespace quorix {

inline constexpr const char* kReadonlyCountMessage = "Internal Error : MultiGate readonly Count";
inline constexpr const char* kUnknownGateKind = "Unknown gate Kind";
inline constexpr const char* kErrorFittingTotal = "Error Fitting Total Histogram";
inline constexpr const char* kDecomposeBusy = "Here";
inline constexpr int32_t kStatKinds = 10;
inline constexpr std::array<const char*, kStatKinds> kStatLongNames = {
    "count",     "% of count", "Band mean", "Band CV",     "Peak Mean",
    "Peak Area", "% of Area",  "Peak CV",   "Probability", "Chromosome Count"};
inline constexpr std::array<const char*, kStatKinds> kStatShortNames = {
    "count",     "% of count", "Band mean", "Band CV",     "Peak Mean",
    "Peak Area", "% of Area",  "Peak CV",   "Probability", "Chromosomes"};

// The chromosome base number ("Magic Number", minimum 1, default 24), shared by the whole process.
int32_t GetMagicNumber();
void SetMagicNumber(double value);  // rounded; values below 1 give 1

// v rounded to 3 significant digits in plain decimal notation, padded with zeros to 3 significant
// digits: 2 -> "2.00", 0.5 -> "0.500", 1234.5 -> "1230", -12.345 -> "-12.3".
std::string FormatSignificant(double v);
// 100·a/b rounded to one decimal and written with two decimals; "0" when b = 0.
std::string PercentText(double a, double b);

class TMultiBandGate : public TStatGate {
 public:
  using TChangeMultiBandGateEvent = std::function<void(TBandGate*)>;

  TMultiBandGate();
  ~TMultiBandGate() override;

  // Fields, in declared order.
 private:
  int32_t fItemindex = -1;
  int32_t fParIndex = 0;

 public:
  bool NeedUpdate = false, Updating = false;
  std::function<void()> OnDeleteGate;
  std::function<void(TMultiBandGate&)> OnApply;
  TChangeMultiBandGateEvent OnMultiGateChangeIndex;
  TBandGateList Gates;
  std::vector<int32_t> StatPars;  // chosen statistic kinds; empty: all ten
  bool MouseIn = false;
  TPointS mousepos;
  std::unique_ptr<TBandList> GaussList;   // the plate-level fit, one model per band gate
  int32_t DiploidPeak = -1;               // the 2n band, or an invalid index
  std::unique_ptr<Thistogram> MainHisto;  // the plate's reporter histogram, set by the main window
  int32_t ClusterDistance = cdCentroid;   // linkage (TClusterDistance)
  int32_t ClusterMetric = dmEuclidean;    // distance (TDistanceMetric)
  int32_t ClusterAmtExpected = 0;         // <= 0: cut at the elbow
  int32_t ClusterAmt = 0;
  std::vector<std::vector<std::unique_ptr<Thistogram>>> ClusterHistos;  // copies, per cluster
  std::vector<std::vector<double>> PcaData;
  // Band gates of kind gkCellCycle are populations of nuclei, found and fitted with this analysis
  // (debris, aggregates, minimizer; set by the main window). Automatic gating places such
  // populations unless PopulationGating is off (then it places the components of a Gaussian
  // mixture). StandardPeak is the band of the internal standard: a well's level never comes from it.
  TDnaOptions DnaOptions;
  bool PopulationGating = true;
  int32_t StandardPeak = -1;
  // The instrument's G2/G1 ratio fitted over the wells' peaks when the plate is fitted (0: too
  // few wells show a G2; each well then pairs its own peaks).
  double Linearity = 0;
  // A 2C reference in linear units that the levels are called against instead of the diploid
  // band's fitted position (0: the band's).
  double Reference2C = 0;
  // The internal standard's populations lie between these positions (display units; both 0:
  // none known beyond StandardPeak): no level comes from them. With its ploidy level known
  // (StandardPloidy > 0) a well's level is that level times its ratio to its own standard.
  double StandardLow = 0, StandardHigh = 0;
  double StandardPloidy = 0;
  // The standard's usual G1 events in a well: a well whose standard holds far more has its sample
  // on the standard's place, and its level comes from there (0: unknown).
  double StandardEvents = 0;
  // Whether band i of a well is the internal standard's population.
  bool IsStandard(const TWell& w, int32_t i) const;
  // Content over the reference's for a position ratio, through the instrument's linearity: an
  // instrument whose G2 lies at L times its G1 puts twice the content at L times the position.
  double ContentRatio(double positionRatio) const;

  // Band gates.
  int32_t GetCount() const override { return Gates.Count(); }
  // Shows kReadonlyCountMessage and changes nothing.
  void SetCount(int32_t) override;
  TBandGate* Last() const { return Gates.Count() > 0 ? Gates[Gates.Count() - 1] : nullptr; }
  TBandGate* Gate(int32_t i) const { return i >= 0 && i < Gates.Count() ? Gates[i] : nullptr; }
  // Names a gate without caption (prefix for normal and log-normal bands, "S" for mixtures and
  // multi-Gaussians, nothing else) with the smallest free number, gives it this gate's priority,
  // registrar and an acceptance array of the plate's events, adds it sorted; xind follows it.
  // Returns the index it was appended at.
  int32_t Add(std::unique_ptr<TBandGate> gate, std::string_view prefix);
  int32_t IndexOf(const TBandGate* gate) const { return Gates.IndexOf(gate); }
  // Frees the band gates and GaussList, applies, drops the selection and the clusters.
  void Clear();
  void BeginUpdate();
  void EndUpdate();

  int32_t GetItemIndex() const { return fItemindex; }
  void SetItemIndex(int32_t value);
  int32_t GetParIndex() const { return fParIndex; }
  // Stores the bands of the old parameter in the plate data, takes the stored bands of the new
  // one and applies (or defers while updating). Without plate data the index is only stored.
  void SetParIndex(int32_t value);

  uint32_t GetColors(int32_t i) const;
  void SetColors(int32_t i, uint32_t color);
  void SetSelectedColor(uint32_t color);
  double GetBorder(int32_t i) const;
  double MinX() const;
  double MaxX() const;
  // One band gate per peak record (kind, caption, thresholds on ParIndex in the scales).
  void SetGates(const std::vector<TCellCyclePeak>& peaks, const std::vector<TScale>& scales);
  std::vector<TCellCyclePeak> AsPeakArray() const;
  void NameGates(const std::vector<std::string>& names);
  // The pairs whose x lies in some band (inclusive), in input order.
  void SliceXY(const std::vector<double>& xin, const std::vector<double>& yin, std::vector<double>& xout,
               std::vector<double>& yout) const;

  // Peaks and fits.
  void FindPeaks(std::string_view prefix);
  // Automatic gating: with PopulationGating, one gkCellCycle band gate per population of nuclei
  // found in the plate histogram (around its G1 peak, ±3 σ); otherwise the mixture's components,
  // where removeFirst drops the first (the debris) without stretching the next over it.
  void AutoGate(int32_t par, std::string_view prefix, bool removeFirst);
  // Whether the band gates are populations (all of kind gkCellCycle, at least one).
  bool HasPopulations() const;
  void Decompose(const Thistogram& histo);
  void DecomposeAll(double ignorance);
  void DecomposeOne(int32_t col, int32_t row, double ignorance);
  // The linearity of the wells' peaks (see EstimateLinearity); 0 when too few wells show one.
  double FitLinearity() const;
  // The analysis options of the fits: DnaOptions with the plate's linearity.
  TDnaOptions FitOptions() const;
  void ApplyRanges(TNWellPlate& plate);
  // The band of a well that its level comes from: the first enabled band; for populations the
  // lowest one holding events, the internal standard aside. −1 when there is none.
  int32_t LevelBand(const TWell& w) const;

  // Ploidy.
  double Lin(double v) const;  // display -> linear value of ParIndex when it is logarithmic
  double GetPloidyNumber(double v) const;
  int32_t ChromosomeNumber(double v) const;
  TPloidyRanges GetPloidyRanges() const;
  void GetLinearPloidyRanges(TPloidyRanges& ranges) const;
  double GetIntensityLin(int32_t par, int32_t gate) const;
  double GetIntensityLog(int32_t par, int32_t gate) const;

  // Statistics.
  static std::vector<std::string> StatList();
  void StatSelect(const std::vector<int32_t>& kinds) { StatPars = kinds; }
  int32_t StatPerBand() const;
  int32_t StatCount() const;
  std::string StatName(int32_t n) const;
  std::string StatValue(int32_t n) const;
  std::string StatValue(int32_t col, int32_t row, int32_t n) const;
  double StatValueShift(int32_t col, int32_t row, int32_t n) const;
  bool PeakExists(int32_t col, int32_t row, int32_t n) const;

  // Histograms, clustering and PCA (wells column by column, those with a histogram).
  bool HasHisto(int32_t col, int32_t row) const;
  std::vector<const Thistogram*> GetHistogramList(int32_t cluster) const;
  std::vector<std::vector<double>> GetHistogramMatrix(int32_t cluster) const;
  void ClusterWells();
  void DOPCA(int32_t downsize);

  // The multi-band gate and its band gates.
  void SetCATSize(int32_t size) override;
  void ZeroCAT() override;
  void MaskCells(const TAcceptance* Mask) override;
  void Rescale(const std::vector<TScale>& scales) override;
  void Backscale(const std::vector<TScale>& scales) override;
  void SetRegistrar(TGateRegistrarBase* Value) override;
  // The union of the band gates, tested in one pass over the events.
  void Apply() override;

  // The well-gate record; int32 version 2; int32 ParIndex; int32 ClusterDistance, ClusterMetric,
  // ClusterAmtExpected (from version 2 on); int32 count; the band gate records.
  void SaveToStream(TByteWriter& w) const override;
  int32_t LoadFromStream(TByteReader& r) override;
  static constexpr int32_t kStreamVersion = 2;

 private:
  TNWellPlate* Plate() const;
  TWell* PlateWell(int32_t col, int32_t row) const;
  bool ValidPar(int32_t par) const;
  bool IsLogPar(int32_t par) const;
  // A key of everything a fit of this histogram reads (band gates with their bans and allowances,
  // the fit settings): a plate fit or well fit whose key has not changed is not made again.
  uint64_t FitInputs(const Thistogram& h) const;
  uint64_t fPlateFitKey = 0;
  void AutoGatePopulations(int32_t par, std::string_view prefix);
  void AutoGateMixture(int32_t par, std::string_view prefix, bool removeFirst);
  // The slots of a population fit: the band gates' intervals, with the plate fit's positions and
  // bands when `plate` is given (the well (col, row) then takes its bans and allowances).
  std::vector<TDnaSlot> PopulationSlots(const TBandList* plate, int32_t col, int32_t row) const;
  // The statistic number n as band b and kind k; false for n < 1.
  bool StatOf(int32_t n, int32_t& b, int32_t& k) const;
  std::string ModelStat(const TBandPars& m, const TBandList& list, int32_t b, int32_t k, const Thistogram* h,
                        bool well) const;
};

}  // namespace quorix
