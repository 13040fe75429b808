// The per-band statistics of the multi-band gate (plate and wells), the histogram matrix of the
// wells and the clustering and principal component analysis built on it.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "cluster/pca.h"
#include "gates/gate_registrar.h"
#include "gates/multi_band_gate.h"
#include "infra/text_utils.h"
#include "plate_events/plate_data.h"

namespace quorix {

namespace {

// Shared by all threads through atomic load and store; starts at 24.
std::atomic<int32_t> gMagicNumber{24};

}  // namespace

int32_t GetMagicNumber() { return gMagicNumber.load(); }

void SetMagicNumber(double value) {
  // Non-finite input becomes 1, and any result below 1 is raised to 1.
  const int32_t n = std::isfinite(value) ? RoundToInt32(value) : 1;
  gMagicNumber.store(std::max(1, n));
}

std::string FormatSignificant(double v) {
  if (!std::isfinite(v)) return FormatGeneral(v);
  if (v == 0) return "0.00";
  // "%.2e" rounds to three significant digits; its digits and exponent are then laid out plainly.
  char buf[32];
  // The output has the form d.dde±XX, so the digits sit at 0, 2 and 3 and the signed exponent
  // starts at 5: 12345 gives "1.23e+04", then "123" plus two zeros, "12300".
  std::snprintf(buf, sizeof buf, "%.2e", std::fabs(v));
  const std::string digits = {buf[0], buf[2], buf[3]};
  const int e = std::atoi(buf + 5);
  std::string out;
  if (e >= 2) {
    out = digits + std::string(static_cast<size_t>(e - 2), '0');
  } else if (e >= 0) {
    out = digits.substr(0, static_cast<size_t>(e + 1)) + "." + digits.substr(static_cast<size_t>(e + 1));
  } else {
    // Negative exponents prefix zeros: 0.0123 ("1.23e-02") gives "0.0123".
    out = "0." + std::string(static_cast<size_t>(-e - 1), '0') + digits;
  }
  return (v < 0 ? "-" : "") + out;
}

std::string PercentText(double a, double b) {
  if (b == 0) return "0";
  // The percentage is rounded half-even to one decimal: 1 of 3 gives 333.33, then 333, then 33.3.
  const double p = static_cast<double>(RoundHalfEven(1000 * a / b)) / 10;
  return FormatFixed(p, 2);
}

std::vector<std::string> TMultiBandGate::StatList() { return {kStatLongNames.begin(), kStatLongNames.end()}; }

int32_t TMultiBandGate::StatPerBand() const {
  // With no StatPars, every statistic kind is reported for each band; otherwise only the listed
  // kinds are.
  return StatPars.empty() ? kStatKinds : static_cast<int32_t>(StatPars.size());
}

int32_t TMultiBandGate::StatCount() const { return GaussList ? 1 + GaussList->Count() * StatPerBand() : 1; }

// Statistic 0 is the total count; statistics from 1 on cycle through the kinds band by band. With
// three StatPars, n = 5 gives band 1 and StatPars[1].
bool TMultiBandGate::StatOf(int32_t n, int32_t& b, int32_t& k) const {
  if (n < 1) return false;
  const int32_t per = StatPerBand();
  b = (n - 1) / per;
  const int32_t i = (n - 1) % per;
  k = StatPars.empty() ? i : StatPars[static_cast<size_t>(i)];
  return true;
}

std::string TMultiBandGate::StatName(int32_t n) const {
  if (n == 0) return "Count";
  int32_t b, k;
  if (!GaussList || !StatOf(n, b, k) || b >= GaussList->Count()) return "N/A";
  const std::string& name = (*GaussList)[b]->Name;
  const std::string kind = k >= 0 && k < kStatKinds ? kStatShortNames[static_cast<size_t>(k)] : "N/A";
  return (name.empty() ? "#" + std::to_string(b + 1) : name) + " " + kind;
}

std::string TMultiBandGate::ModelStat(const TBandPars& m, const TBandList& list, int32_t b, int32_t k,
                                      const Thistogram* h, bool well) const {
  if (k < 0 || k >= kStatKinds) return "0.00";
  // For a well whose band model is disabled, kinds 4 to 7 are left blank.
  if (well && k >= 4 && k <= 7 && !m.GetEnabled()) return "";
  switch (k) {
    case 0:
      return std::to_string(RoundToInt32(m.Count));
    case 1:
      return PercentText(m.Count, h ? h->Total : 0);
    case 2:
      return FormatSignificant(Lin(m.Average));
    case 3:
      return FormatSignificant(m.BandCV());
    case 4:
      return FormatSignificant(Lin(m.GetPosition()));
    case 5: {
      // Areas use the plate histogram's x values when there is one, otherwise those of the given
      // histogram.
      const Thistogram* xs = MainHisto ? MainHisto.get() : h;
      return FormatSignificant(xs ? m.Area(xs->Xvalue) : 0.0);
    }
    case 6:
      return FormatGeneral(list.AreaPercent(b));
    case 7:
      return FormatGeneral(m.CV());
    case 8:
      return FormatGeneral(std::round(m.PValue * 100) / 100);
    default:
      return std::to_string(ChromosomeNumber(m.Average));
  }
}

std::string TMultiBandGate::StatValue(int32_t n) const {
  if (!GetData()) return "0";
  if (n == 0) return std::to_string(MainHisto ? MainHisto->Total : 0);
  int32_t b, k;
  if (!GaussList || !StatOf(n, b, k) || b >= GaussList->Count()) return "0";
  return ModelStat(*(*GaussList)[b], *GaussList, b, k, MainHisto.get(), false);
}

std::string TMultiBandGate::StatValue(int32_t col, int32_t row, int32_t n) const {
  if (!GetData() || !GaussList) return "0";
  const TWell* w = PlateWell(col, row);
  if (!w) return "";
  if (n == 0) return std::to_string(w->GetHisto() ? w->GetHisto()->Total : 0);
  int32_t b, k;
  if (!StatOf(n, b, k) || b >= w->Gauss.Count()) return "0";
  return ModelStat(*w->Gauss[b], w->Gauss, b, k, w->GetHisto(), true);
}

bool TMultiBandGate::PeakExists(int32_t col, int32_t row, int32_t n) const {
  const TWell* w = PlateWell(col, row);
  int32_t b, k;
  if (!w || !StatOf(n, b, k) || b >= w->Gauss.Count()) return false;
  return w->Gauss[b]->GetEnabled();
}

double TMultiBandGate::StatValueShift(int32_t col, int32_t row, int32_t n) const {
  const TWell* w = PlateWell(col, row);
  int32_t b, k;
  // Only kind 2 (the average) has a shift.
  if (!w || !GaussList || !StatOf(n, b, k) || k != 2) return 0;
  if (b >= w->Gauss.Count() || b >= GaussList->Count()) return 0;
  const TBandPars& m = *w->Gauss[b];
  if (!m.GetEnabled()) return 0;
  const double c = m.Average, e = (*GaussList)[b]->Average;
  // The well's average is measured against the plate band's average, scaled by the room to the
  // well band's left border when below and its right border when above: e = 10, Left = 6, c = 8
  // gives -0.5.
  const double div = c < e ? e - m.Band.Left : m.Band.Right - e;
  return div != 0 ? (c - e) / div : 0.0;
}

bool TMultiBandGate::HasHisto(int32_t col, int32_t row) const {
  const TNWellPlate* p = Plate();
  return p && p->HasHisto(row, col);
}

std::vector<const Thistogram*> TMultiBandGate::GetHistogramList(int32_t cluster) const {
  std::vector<const Thistogram*> list;
  const Tdata* d = GetData();
  if (!d) return list;
  // Columns outer, rows inner; ClusterWells assigns cluster ids in this same order, so matrix row
  // i must belong to the i-th well visited.
  for (int32_t c = 0; c <= d->GetMaxWellCol(); ++c)
    for (int32_t r = 0; r <= d->GetMaxWellRow(); ++r) {
      if (!HasHisto(c, r)) continue;
      const TWell* w = PlateWell(c, r);
      // A negative cluster selects every well with a histogram.
      if (cluster < 0 || w->GetCluster() == cluster) list.push_back(w->GetHisto());
    }
  return list;
}

std::vector<std::vector<double>> TMultiBandGate::GetHistogramMatrix(int32_t cluster) const {
  std::vector<std::vector<double>> m;
  for (const Thistogram* h : GetHistogramList(cluster)) m.push_back(h->Yvalue);
  return m;
}

void TMultiBandGate::ClusterWells() {
  TNWellPlate* plate = Plate();
  const Tdata* d = GetData();
  ClusterHistos.clear();
  ClusterAmt = 0;
  if (!plate || !d) return;
  const std::vector<std::vector<double>> matrix = GetHistogramMatrix(-1);
  TWellClusters clusters;
  if (!matrix.empty())
    clusters = ClusterWellHistograms(matrix, ClusterMetric, ClusterDistance, ClusterAmtExpected,
                                     FRegistrar ? FRegistrar->Pool : nullptr);
  // Every well is reset first, so wells without a histogram, or beyond the returned ids, end up
  // with cluster -1.
  for (int32_t r = 0; r < plate->RowCount(); ++r)
    for (int32_t c = 0; c < plate->ColCount(); ++c)
      if (TWell* w = plate->Well(r, c)) w->SetCluster(-1);
  size_t i = 0;
  for (int32_t c = 0; c <= d->GetMaxWellCol(); ++c)
    for (int32_t r = 0; r <= d->GetMaxWellRow(); ++r)
      if (HasHisto(c, r) && i < clusters.Ids.size()) PlateWell(c, r)->SetCluster(clusters.Ids[i++]);
  ClusterAmt = clusters.Count;
  // Each cluster keeps clones of its wells' histograms.
  ClusterHistos.resize(static_cast<size_t>(std::max(0, ClusterAmt)));
  for (int32_t k = 0; k < ClusterAmt; ++k)
    for (const Thistogram* h : GetHistogramList(k))
      ClusterHistos[static_cast<size_t>(k)].push_back(h->Clone());
  plate->Repaint();
}

void TMultiBandGate::DOPCA(int32_t downsize) {
  PcaData = GetHistogramMatrix(-1);
  if (PcaData.empty()) return;
  // PcaData ends up holding the scores; with no histograms it stays empty.
  PcaData = HistogramPca(PcaData, downsize).Scores;
}

}  // namespace quorix
