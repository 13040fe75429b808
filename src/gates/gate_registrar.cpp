/*
 * Holds the loaded plate and the registered gates and keeps them in step. SetPlateData takes the
 * plate, and NewData derives the enabled wells, the event mask, each parameter's range and
 * histograms, and any missing thresholds. Every registered gate is then resized, rescaled and
 * applied; ApplySpillover reruns these steps after recomputing the display values. Gates are held
 * as raw pointers, and DoRegister hooks OnDestroy so a gate being freed removes itself and any
 * main-gate or pre-gate reference. Colour priorities order the gates, ColorPoints paints the
 * events from the main gate, and the checked parameter names persist in the settings.
 */
#include "gates/gate_registrar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>

#include "fitting/histogram.h"
#include "gates/contour_gate.h"
#include "infra/app_paths.h"
#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "infra/parallel_chunks.h"
#include "infra/text_utils.h"
#include "plate_events/plate_data.h"
#include "plate_layout/nwell_plate.h"
#include "scales/scale.h"

namespace quorix {

namespace {

// The largest finite float serves as the start of an empty range and as the bound that excludes
// infinities.
constexpr float kLargestSingle = std::numeric_limits<float>::max();

// The plate model's view of one well; every well counts as enabled without a plate model.
bool WellEnabled(const TNWellPlate* plate, int32_t row, int32_t col) {
  if (!plate) return true;
  const TGridCell* w = plate->Cell(row, col);
  return w && w->GetEnabled();
}

// Writes a well's event count and offset into the plate model's cell; with no model or no such
// cell, nothing changes.
void SetWellData(TNWellPlate* plate, int32_t row, int32_t col, int32_t count, int32_t offset) {
  if (!plate) return;
  if (TGridCell* w = plate->Cell(row, col)) {
    w->DataCount = count;
    w->DataOffset = offset;
  }
}

// Events of row r: the plate model's row total, or the wells' event counts without a model.
int64_t RowTotal(const TNWellPlate* plate, const Tdata& d, int32_t row) {
  if (plate) return plate->RowTotal(row);
  int64_t total = 0;
  for (int32_t c = 0; c <= d.GetMaxWellCol(); ++c) total += std::max(0, d.Wells.GetWell(row, c).Count);
  return total;
}

void AppendInt(std::string& s, int64_t v) {
  // 24 characters hold any int64 in decimal (at most 20 with the sign), so to_chars cannot run out
  // of room.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, res.ptr);
}

// Nearest integer, halves to even; no number gives 0, the ends of the range saturate.
int64_t RoundForText(float v) {
  if (std::isnan(v)) return 0;
  // This bound lies just below the int64 limit of about 9.22e18, so the cast never overflows;
  // nearbyint rounds halves to even under the default rounding mode.
  constexpr double kMax = 9.2e18;
  return static_cast<int64_t>(std::nearbyint(std::clamp(static_cast<double>(v), -kMax, kMax)));
}

}  // namespace

std::string alpha(int32_t n) {
  // Returns n/26+1 copies of the letter n%26: 0 gives A, 25 gives Z, 26 gives AA, 27 gives BB and
  // 52 gives AAA.
  if (n < 0) return {};
  return std::string(static_cast<size_t>(n / 26) + 1, static_cast<char>('A' + n % 26));
}

uint32_t NextDistinctColor() {
  // The ring holds the unit RGB directions of the last ten colours returned, shared by all callers
  // behind the mutex; its zeroed start gives every first candidate a score of 0.
  struct TRing {
    std::mutex lock;
    std::mt19937 random{std::random_device{}()};
    double vectors[10][3] = {};
    int position = 0;
  };
  static TRing ring;
  std::lock_guard<std::mutex> guard(ring.lock);
  uint32_t bestColor = 0;
  double bestScore = 1;
  double bestVector[3] = {0, 0, 0};
  std::uniform_real_distribution<double> hues(0.0, 360.0);
  // Ten random hues are tried. Each candidate scores its largest cosine with the remembered
  // directions, and the lowest score wins, so the colour points away from recent ones.
  for (int k = 0; k < 10; ++k) {
    const double h = hues(ring.random) / 60.0;
    // Converts a hue at full saturation and value to RGB; the min keeps a hue of exactly 360 in
    // the last sector. Example: 90 degrees gives h 1.5, sector 1 and f 0.5, so RGB 0.5, 1, 0 and
    // bytes 128, 255, 0.
    const int sector = std::min(5, static_cast<int>(h));
    const double f = h - sector;
    double rgb[3];
    switch (sector) {
      case 0:
        rgb[0] = 1, rgb[1] = f, rgb[2] = 0;
        break;
      case 1:
        rgb[0] = 1 - f, rgb[1] = 1, rgb[2] = 0;
        break;
      case 2:
        rgb[0] = 0, rgb[1] = 1, rgb[2] = f;
        break;
      case 3:
        rgb[0] = 0, rgb[1] = 1 - f, rgb[2] = 1;
        break;
      case 4:
        rgb[0] = f, rgb[1] = 0, rgb[2] = 1;
        break;
      default:
        rgb[0] = 1, rgb[1] = 0, rgb[2] = 1 - f;
        break;
    }
    uint32_t bytes[3];
    double v[3], norm = 0;
    for (int c = 0; c < 3; ++c) {
      bytes[c] = static_cast<uint32_t>(RoundHalfEven(rgb[c] * 255));
      v[c] = bytes[c];
      norm += v[c] * v[c];
    }
    norm = std::sqrt(norm);
    for (double& x : v) x = norm > 0 ? x / norm : 0;
    double score = 0;
    for (const auto& u : ring.vectors) score = std::max(score, u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
    // The comparison is strict, so among equal scores the earliest candidate stays.
    if (bestScore > score) {
      bestScore = score;
      bestColor = (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
      std::copy(v, v + 3, bestVector);
    }
  }
  std::copy(bestVector, bestVector + 3, ring.vectors[ring.position]);
  ring.position = (ring.position + 1) % 10;
  // Red sits in bits 16..23, with opaque alpha.
  return 0xFF000000u | bestColor;
}

// ---------------------------------------------------------------------------------------------

TGateRegistrarBase::TGateRegistrarBase() : TGateRegistrarBase(ProgramSettings()) {}

TGateRegistrarBase::TGateRegistrarBase(TIniFile* settings) : settings_(settings) { ReadCheckedPars(); }

TGateRegistrarBase::~TGateRegistrarBase() {
  WriteCheckedPars();
  // The gates may outlive the registrar: they must neither call back into it nor read its plate.
  for (TCustomGate* g : Gates) {
    g->OnDestroy = nullptr;
    g->SetRegistrar(nullptr);
  }
  Gates.clear();
  fData.reset();
}

void TGateRegistrarBase::ReadCheckedPars() {
  if (!settings_) return;
  // A count beyond the keys present (a damaged file) would only read empty defaults.
  const auto keys = static_cast<int32_t>(settings_->ReadSection(kCheckedParsSection).size());
  const int32_t count = std::min(settings_->ReadInteger(kCheckedParsSection, "Count", 0), keys);
  for (int32_t i = 0; i < count; ++i) {
    const std::string s = settings_->ReadString(kCheckedParsSection, "Par" + std::to_string(i), "");
    // Empty names, and names already in the list (ignoring case), are skipped.
    if (!s.empty() && !InCheckedPars(s)) CheckedPars.push_back(s);
  }
}

void TGateRegistrarBase::WriteCheckedPars() noexcept {
  if (!settings_) return;
  // The destructor calls this, so a failing write is reported rather than thrown.
  try {
    settings_->Update([this] {
      settings_->WriteInteger(kCheckedParsSection, "Count", static_cast<int32_t>(CheckedPars.size()));
      for (size_t i = 0; i < CheckedPars.size(); ++i)
        settings_->WriteString(kCheckedParsSection, "Par" + std::to_string(i), CheckedPars[i]);
    });
  } catch (const std::exception& e) {
    ReportError(e.what());
  }
}

bool TGateRegistrarBase::InCheckedPars(std::string_view s) const {
  return std::any_of(CheckedPars.begin(), CheckedPars.end(),
                     [s](const std::string& p) { return SameText(p, s); });
}

const std::vector<TScale>& TGateRegistrarBase::GetScales() const {
  static const std::vector<TScale> kNone;
  // Returns a static empty list when there is no plate or dataset, so callers always get a valid
  // reference.
  return fData && fData->dataset ? fData->dataset->Scales : kNone;
}

// ---------------------------------------------------------------------------------------------
// Registration

void TGateRegistrarBase::DoRegister(TCustomGate* gate) {
  // A null or already registered gate is ignored, so registering twice keeps one entry.
  if (!gate || IndexOf(gate) >= 0) return;
  gate->SetRegistrar(this);
  if (fData) gate->Rescale(GetScales());
  // Each gate above kLowestSinkingPriority sinks by one before the new gate arrives on top.
  for (TCustomGate* g : Gates)
    if (g->ColorPriority > kLowestSinkingPriority) --g->ColorPriority;
  // Gates.size() before the push is the new gate's index, so the third gate gets caption C.
  if (gate->Caption.empty()) gate->Caption = alpha(static_cast<int32_t>(Gates.size()));
  Gates.push_back(gate);
  // A gate arriving with priority 0 goes on top and gets a fresh colour; a nonzero priority and
  // its colour are kept.
  if (gate->ColorPriority == 0) {
    gate->ColorPriority = kTopPriority;
    gate->SetColor(NextDistinctColor());
  }
  gate->OnDestroy = [this](TCustomGate& g) {
    // A gate being freed can no longer colour the events or stand for the pre-gate.
    if (fMainGate == &g) fMainGate = nullptr;
    if (static_cast<TCustomGate*>(Pregate) == &g) Pregate = nullptr;
    UnRegister(&g);
  };
  // The CAT is sized last; SetCATSize zero-fills when the length changes.
  if (fData) gate->SetCATSize(fData->Getevents());
}

void TGateRegistrarBase::UnRegister(TCustomGate* gate) {
  if (!gate) return;
  // The callback is cleared before the search, so even an unknown gate stops calling back.
  gate->OnDestroy = nullptr;
  const auto it = std::find(Gates.begin(), Gates.end(), gate);
  if (it == Gates.end()) return;
  Gates.erase(it);
  // Gates that sat below the removed one rise by one to close its slot.
  for (TCustomGate* g : Gates)
    if (g->ColorPriority < gate->ColorPriority) ++g->ColorPriority;
  if (!UpdatingGates) ColorPoints();
}

void TGateRegistrarBase::BringOnTop(TCustomGate* gate) {
  if (IndexOf(gate) < 0) return;
  // The same sinking as in DoRegister, after which the gate takes the top slot; an unregistered
  // gate is ignored.
  for (TCustomGate* g : Gates)
    if (g->ColorPriority > kLowestSinkingPriority) --g->ColorPriority;
  gate->ColorPriority = kTopPriority;
}

int32_t TGateRegistrarBase::IndexOf(const TCustomGate* gate) const {
  const auto it = std::find(Gates.begin(), Gates.end(), gate);
  return it == Gates.end() ? -1 : static_cast<int32_t>(it - Gates.begin());
}

TCustomGate* TGateRegistrarBase::GetGate(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= Gates.size())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return Gates[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------------------------
// The plate

void TGateRegistrarBase::SetPlateData(std::unique_ptr<Tdata> Value) {
  // Takes ownership of the plate. A null plate clears the derived state in NewData and leaves the
  // gates' CATs as they were.
  fData = std::move(Value);
  NewData();
  if (fData) {
    for (TCustomGate* g : Gates) g->SetCATSize(fData->Getevents());
    RescaleAndApplyGates();
  }
  // The spillover list is cleared on every plate change, with or without data.
  Spillover.clear();
}

void TGateRegistrarBase::RescaleAndApplyGates() {
  if (!fData) return;
  for (TCustomGate* g : Gates) {
    // Rescale runs before Apply, so each verdict uses the current scales.
    g->Rescale(GetScales());
    g->Apply();
  }
}

void TGateRegistrarBase::NewData() {
  Histos.clear();
  Scales.clear();
  EnabledWells.clear();
  // Without data, the ranges are dropped and every well of the plate model reads zero events at
  // offset zero.
  if (!fData) {
    ParMin.clear();
    ParMax.clear();
    if (Plate)
      for (int32_t r = 0; r < Plate->RowCount(); ++r)
        for (int32_t c = 0; c < Plate->ColCount(); ++c) SetWellData(Plate, r, c, 0, 0);
    return;
  }
  Tdata& d = *fData;
  const int32_t pars = std::min(d.GetCaseSize(), d.data.ParCount());
  const auto events = static_cast<size_t>(std::max(0, d.Getevents()));
  // Ranges start inverted so that the first number in range sets both ends.
  ParMin.assign(static_cast<size_t>(pars), kLargestSingle);
  ParMax.assign(static_cast<size_t>(pars), -kLargestSingle);
  // Every event starts unmasked; the events of disabled or empty wells are cleared below.
  d.DataMask.assign(events, true);

  for (int32_t r = 0; r <= d.GetMaxWellRow(); ++r) {
    for (int32_t c = 0; c <= d.GetMaxWellCol(); ++c) {
      const TVial& v = d.Wells.GetWell(r, c);
      SetWellData(Plate, r, c, v.Count, v.Offset);
      // The well's events, within the plate's event arrays.
      const auto first = static_cast<size_t>(std::clamp<int64_t>(v.Offset, 0, int64_t(events)));
      const auto last = static_cast<size_t>(
          std::clamp<int64_t>(int64_t{v.Offset} + std::max(0, v.Count), int64_t(first), int64_t(events)));
      if (WellEnabled(Plate, r, c) && last > first) {
        // Only enabled wells with at least one event are listed; the range, histogram and export
        // passes read this list.
        EnabledWells.push_back({static_cast<int32_t>(first), static_cast<int32_t>(last - first)});
      } else {
        std::fill(d.DataMask.begin() + static_cast<std::ptrdiff_t>(first),
                  d.DataMask.begin() + static_cast<std::ptrdiff_t>(last), false);
      }
    }
  }
  // Each parameter's range, then its histogram, over the enabled wells: one task per parameter.
  ForEachChunk(Pool, static_cast<size_t>(pars), 1, [&](size_t p, size_t, size_t) {
    const std::vector<float>& col = d.data[p];
    float lo = kLargestSingle, hi = -kLargestSingle;
    for (const TEventRange& w : EnabledWells) {
      const size_t first = static_cast<size_t>(w.Offset);
      const size_t stop = std::min(first + static_cast<size_t>(w.Count), col.size());
      for (size_t e = first; e < stop; ++e) {
        const float x = col[e];
        // Only numbers within the single range widen the range (no NaN, no infinities).
        if (x >= -kLargestSingle && x <= kLargestSingle) {
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
      }
    }
    // No enabled well with events (or a parameter without a single number in them): 0 .. 1.
    if (lo > hi) {
      lo = 0;
      hi = 1;
    }
    ParMin[p] = lo;
    ParMax[p] = hi;
  });
  // The histograms are created serially, before the second parallel pass, so that each task finds
  // its own.
  for (int32_t p = 0; p < pars; ++p) {
    const auto i = static_cast<size_t>(p);
    Histos.push_back(std::make_unique<Thistogram>(ParMin[i], ParMax[i], kRegistrarHistoBins));
    Scales.push_back(std::make_unique<Thistogram>(ParMin[i], ParMax[i], kRegistrarScaleBins));
  }
  ForEachChunk(Pool, static_cast<size_t>(pars), 1, [&](size_t p, size_t, size_t) {
    Thistogram& h = *Histos[p];
    const std::vector<float>& col = d.data[p];
    // AddValues takes an inclusive last index, hence Count - 1.
    for (const TEventRange& w : EnabledWells) h.AddValues(col, w.Offset, w.Offset + w.Count - 1);
    h.Smooth();
  });
  for (int32_t p = 0; p < pars; ++p) {
    const auto i = static_cast<size_t>(p);
    TParDescriptor& desc = d.Desc[i];
    // NaN fails both range comparisons, so it is tested on its own. A threshold outside the range,
    // or NaN, sets all three thresholds to the histogram's guess.
    if (desc.Threshold1 < ParMin[i] || desc.Threshold1 > ParMax[i] || std::isnan(desc.Threshold1)) {
      const double t = Histos[i]->GuessThreshold();
      desc.Threshold1 = desc.Threshold2 = desc.Threshold3 = t;
    }
  }
}

void TGateRegistrarBase::ApplySpillover() {
  if (!fData) return;
  // The display values are recomputed first and the gates reapplied; NewData then recomputes
  // ranges, histograms and mask from the new values.
  fData->ComputeDisplayMatrix(nullptr, Pool);
  RescaleAndApplyGates();
  NewData();
}

void TGateRegistrarBase::ColorPoints() {
  if (!fData) return;
  // Without a main gate, every event's colour is zeroed.
  if (fMainGate)
    ColorPoints(*fMainGate);
  else
    fData->ZeroColors();
}

void TGateRegistrarBase::ColorPoints(const TCustomGate& gate) {
  if (!fData) return;
  std::vector<uint32_t>& colors = fData->GetColors();
  // Each entry of the plate's colour array takes the gate's CellColor for that index.
  for (size_t e = 0; e < colors.size(); ++e) colors[e] = gate.CellColor(static_cast<int32_t>(e));
}

// ---------------------------------------------------------------------------------------------
// Parameters and export

int32_t TGateRegistrarBase::ParIndex(std::string_view s) const {
  // A case-insensitive substring search over the displayed names, where the first match wins. No
  // data or no match gives 0, the same as a match on the first parameter.
  if (!fData) return 0;
  const std::string part = UpperCase(s);
  const std::vector<std::string>& names = fData->ParsAsList();
  for (size_t i = 0; i < names.size(); ++i)
    if (UpperCase(names[i]).find(part) != std::string::npos) return static_cast<int32_t>(i);
  return 0;
}

std::vector<uint8_t> TGateRegistrarBase::Barcode(const std::vector<std::string>& names) {
  if (!fData) return {};
  Tdata& d = *fData;
  const int32_t pars = std::min(d.GetCaseSize(), d.data.ParCount());
  // One byte per event; without parameters, every byte stays 0.
  std::vector<uint8_t> result(static_cast<size_t>(std::max(0, d.Getevents())), 0);
  if (pars == 0) return result;
  const std::vector<std::string>& display = d.ParsAsList();
  for (size_t k = 0; k < names.size(); ++k) {
    int32_t chosen = 0;
    for (int32_t p = 0; p < pars; ++p)
      if (display[static_cast<size_t>(p)].starts_with(names[k])) {
        chosen = p;
        break;
      }
    TParDescriptor& desc = d.Desc[static_cast<size_t>(chosen)];
    // Every named parameter is marked as barcode, but only the first eight names get a bit.
    desc.barcode = true;
    if (k >= 8) continue;
    const std::vector<float>& col = d.data[static_cast<size_t>(chosen)];
    const auto bit = static_cast<uint8_t>(1u << k);
    const size_t n = std::min(result.size(), col.size());
    // Bit k is set where the value reaches Threshold1, which NaN never does. Example: with names A
    // and B, an event above A's threshold only gets 1.
    for (size_t e = 0; e < n; ++e)
      if (col[e] >= desc.Threshold1) result[e] |= bit;
  }
  return result;
}

void TGateRegistrarBase::ExportCSV(const std::filesystem::path& FileName) const {
  if (!fData) return;
  const Tdata& d = *fData;
  const int32_t pars = std::min(d.GetCaseSize(), d.data.ParCount());
  const auto events = static_cast<int64_t>(std::max(0, d.Getevents()));
  // The header lists Row, Col and each parameter name; every line ends in CRLF.
  std::string text = "Row, Col";
  for (int32_t p = 0; p < pars; ++p) text += ", " + d.ParName(p);
  text += "\r\n";
  for (int32_t r = 0; r <= d.GetMaxWellRow(); ++r) {
    // Rows without events are skipped; each event of the other rows becomes one line, and disabled
    // wells are included.
    if (RowTotal(Plate, d, r) <= 0) continue;
    for (int32_t c = 0; c <= d.GetMaxWellCol(); ++c) {
      const TVial& v = d.Wells.GetWell(r, c);
      const int64_t first = std::clamp<int64_t>(v.Offset, 0, events);
      const int64_t last = std::clamp<int64_t>(int64_t{v.Offset} + std::max(0, v.Count), first, events);
      for (int64_t e = first; e < last; ++e) {
        AppendInt(text, r);
        text += ',';
        AppendInt(text, c);
        for (int32_t p = 0; p < pars; ++p) {
          text += ',';
          const std::vector<float>& col = d.data[static_cast<size_t>(p)];
          // Values are written as rounded integers; a parameter array shorter than the events
          // gives 0.
          AppendInt(text,
                    static_cast<size_t>(e) < col.size() ? RoundForText(col[static_cast<size_t>(e)]) : 0);
        }
        text += "\r\n";
      }
    }
  }
  // The whole text is built first, then written in one piece through WriteFileAtomic.
  WriteFileAtomic(FileName, text);
}

}  // namespace quorix
