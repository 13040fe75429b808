/*
 * Implements the plate class Tdata. It sizes the display matrix and descriptors, describes
 * parameters from the data set's keywords, and maps events to wells through each vial's offset and
 * count. It converts values and cell-cycle peaks between linear and display units through the data
 * set's scales, and colours events by mask. SetSize and DescribeParameters clear the cached name
 * list, which ParsAsList rebuilds. DitherPhotonCounts adds seeded noise to counting parameters.
 */
#include "plate_events/plate_data.h"

#include <algorithm>
#include <limits>
#include <random>

#include "infra/ini_file.h"
#include "infra/text_utils.h"
#include "plate_layout/plate_text_files.h"

namespace quorix {

namespace {

// NaN becomes 0, and anything beyond float range, infinities included, becomes plus or minus float
// max, so the cast never yields NaN or infinity.
float ClampSingle(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isnan(v)) return 0.0f;
  return static_cast<float>(std::clamp(v, -kMax, kMax));
}

std::string PlaceholderName(int32_t i) {
  if (i == 0) return "FS";
  if (i == 1) return "SS(under construction)";
  return "Ch" + std::to_string(i);
}

}  // namespace

Tdata::Tdata(std::string_view aname, int32_t aevents, int32_t acasesize) : f_Name(aname) {
  SetSize(std::max(0, acasesize), std::max(0, aevents));
  for (size_t i = 0; i < Desc.size(); ++i) Desc[i].pname = PlaceholderName(static_cast<int32_t>(i));
}

Tdata::Tdata(std::string_view newname, const Tdata& dat) : f_Name(newname) {
  SetSize(dat.GetCaseSize(), 0);
  // Copied after SetSize, which had sized Desc with default descriptors.
  Desc = dat.Desc;
}

Tdata::~Tdata() {
  // Runs before any member is destroyed, so the handler still sees the whole plate.
  if (OnDestroy) OnDestroy(*this);
}

void Tdata::SetSize(int32_t ParCount, int32_t EventCount) {
  // When both counts and Desc already match, nothing changes, not even the name cache.
  if (ParCount == data.ParCount() && EventCount == data.EventCount() &&
      static_cast<size_t>(ParCount) == Desc.size())
    return;
  data.SetSize(ParCount, EventCount);
  Desc.resize(static_cast<size_t>(std::max(0, ParCount)));
  fCellCyclePeaks.resize(Desc.size());
  fparList.clear();
}

void Tdata::DescribeParameters() {
  // Without a data set, Desc becomes empty, so the loop never reads dataset.
  Desc.assign(static_cast<size_t>(dataset ? dataset->ParCountAfter() : 0), TParDescriptor{});
  for (size_t i = 0; i < Desc.size(); ++i) {
    const auto n = static_cast<int32_t>(i);
    const TText& t = dataset->Text;
    TParDescriptor& d = Desc[i];
    d.pname = t.ParShortName(n);
    d.sname = t.ParLongName(n);
    d.log = dataset->LogScale(n);
    // $PnE "4,1" gives decade 4 and base 1; a missing part gives 0.
    const std::vector<std::string> e = Split(t.GetPnE(n), ',');
    d.decade = e.size() > 0 ? DoubleOr(e[0], 0) : 0;
    d.base = e.size() > 1 ? DoubleOr(e[1], 0) : 0;
    d.resolution = DoubleOr(t.GetPnR(n), 0);
  }
  fCellCyclePeaks.resize(Desc.size());
  fparList.clear();
}

std::vector<bool> Tdata::GetWellMask(const TVial& Vial) const {
  std::vector<bool> mask(static_cast<size_t>(std::max(0, Getevents())), false);
  // Marks events Offset to Offset + Count - 1, clipped to the plate: Offset 90 and Count 20 over
  // 100 events mark 90 to 99. The sum is formed in 64 bits.
  const int64_t end = std::min<int64_t>(int64_t{Vial.Offset} + std::max(0, Vial.Count), int64_t(mask.size()));
  for (int64_t e = std::max(0, Vial.Offset); e < end; ++e) mask[static_cast<size_t>(e)] = true;
  return mask;
}

std::vector<bool> Tdata::GetWellMask(TWellPoint Well) const {
  return GetWellMask(Wells.GetWell(Well.y, Well.x));
}

std::vector<std::string> Tdata::CellWell() const {
  std::vector<std::string> names(static_cast<size_t>(std::max(0, Getevents())));
  // Where vials overlap, the later one's name wins; events in no well keep an empty name.
  for (const TVial* v : Wells.NonEmpty()) {
    const int64_t end = std::min<int64_t>(int64_t{v->Offset} + v->Count, int64_t(names.size()));
    for (int64_t e = std::max(0, v->Offset); e < end; ++e) names[static_cast<size_t>(e)] = v->rname;
  }
  return names;
}

std::string Tdata::CellWell(int32_t n) const {
  for (const TVial* v : Wells.NonEmpty())
    if (n >= v->Offset && n - v->Offset < v->Count) return v->rname;
  return {};
}

float Tdata::LogValue(int32_t ParIndex, double Value) const {
  if (!dataset || ParIndex < 0 || ParIndex >= static_cast<int32_t>(dataset->Scales.size())) return 0;
  return dataset->Scales[static_cast<size_t>(ParIndex)].Scale(ClampSingle(Value));
}

float Tdata::LinearValue(int32_t ParIndex, double Value) const {
  if (!dataset || ParIndex < 0 || ParIndex >= static_cast<int32_t>(dataset->Scales.size())) return 0;
  return dataset->Scales[static_cast<size_t>(ParIndex)].Unscale(ClampSingle(Value));
}

std::vector<TCellCyclePeak> Tdata::GetCellCyclePeaks(int32_t n) const {
  if (n < 0 || n >= static_cast<int32_t>(fCellCyclePeaks.size())) return {};
  std::vector<TCellCyclePeak> peaks = fCellCyclePeaks[static_cast<size_t>(n)];
  // Peaks are stored linear, so only a log parameter is converted, through its scale.
  const bool log =
      dataset && static_cast<size_t>(n) < dataset->logpar.size() && dataset->logpar[static_cast<size_t>(n)];
  if (log)
    for (auto& p : peaks) {
      p.Left = LogValue(n, p.Left);
      p.Right = LogValue(n, p.Right);
    }
  return peaks;
}

void Tdata::SetCellCyclePeaks(int32_t n, const std::vector<TCellCyclePeak>& Value) {
  if (n < 0 || n >= static_cast<int32_t>(fCellCyclePeaks.size())) return;
  std::vector<TCellCyclePeak> peaks = Value;
  const bool log =
      dataset && static_cast<size_t>(n) < dataset->logpar.size() && dataset->logpar[static_cast<size_t>(n)];
  if (log)
    for (auto& p : peaks) {
      p.Left = LinearValue(n, p.Left);
      p.Right = LinearValue(n, p.Right);
    }
  fCellCyclePeaks[static_cast<size_t>(n)] = std::move(peaks);
}

void Tdata::ZeroColors() { std::fill(data.Colors.begin(), data.Colors.end(), kNoGateColor); }

void Tdata::ResetColors() {
  // Clears the top byte of each colour and keeps the low 24 bits.
  for (auto& c : data.Colors) c &= 0x00FFFFFFu;
}

void Tdata::MaskColors(const std::vector<bool>& Mask, uint32_t Color) {
  const size_t n = std::min(Mask.size(), data.Colors.size());
  for (size_t e = 0; e < n; ++e)
    if (!Mask[e]) data.Colors[e] = Color;
}

void Tdata::SetColors(const std::vector<bool>& Mask, uint32_t TrueColor, uint32_t FalseColor) {
  const size_t n = std::min(Mask.size(), data.Colors.size());
  for (size_t e = 0; e < n; ++e) data.Colors[e] = Mask[e] ? TrueColor : FalseColor;
}

const std::vector<std::string>& Tdata::ParsAsList() const {
  // Rebuilt only when its size differs from Desc; SetSize and DescribeParameters clear it.
  if (fparList.size() != Desc.size()) {
    fparList.clear();
    for (const auto& d : Desc) fparList.push_back(d.DisplayName());
  }
  return fparList;
}

std::string Tdata::ParName(int32_t n) const {
  return n >= 0 && n < GetCaseSize() ? Desc[static_cast<size_t>(n)].DisplayName() : std::string();
}

void Tdata::ComputeDisplayMatrix(TProgress* progress, TMultiThread* pool) {
  if (!dataset) return;
  dataset->GetDataMatrix(data, progress, pool, true);
  Empty = data.EventCount() == 0;
}

std::string Tdata::GetFileName() const {
  // With no name, the folder alone is the file name; otherwise the name and extension are joined
  // to it.
  if (f_Name.empty()) return fPath.string();
  return (fPath / (f_Name + fExtension)).string();
}

std::filesystem::path Tdata::GetInfoDirectory() const { return InfoFolder(fPath); }

std::filesystem::path Tdata::GetBrennFile() const { return GetInfoDirectory() / "Brenn.csv"; }

std::filesystem::path Tdata::GetBrennFile1() const { return fPath / (f_Name + ".csv"); }

std::string Tdata::GetShortName() const {
  if (!f_Name.empty()) return f_Name;
  // A folder path ending in a separator has no filename, so its parent gives the last folder name.
  const auto trimmed = fPath.has_filename() ? fPath : fPath.parent_path();
  return trimmed.filename().string();
}

std::string Tdata::GetScreenName() const {
  return datasetnum != 0 ? GetShortName() + "_" + std::to_string(datasetnum) : GetShortName();
}

const std::vector<float>& Tdata::GetLinColumn(size_t p) const {
  // Returned by reference, so the empty column is static to outlive the call.
  static const std::vector<float> kEmpty;
  return dataset && p < dataset->LinData().Values.size() ? dataset->LinColumn(p, data) : kEmpty;
}

TIniFile& Tdata::GetIniFile() {
  if (!fIniFile) fIniFile = OpenIniFile(GetInfoDirectory() / kDataIniFile);
  return *fIniFile;
}

void DitherPhotonCounts(TDataSet& ds) {
  for (int32_t p = 0; p < ds.ParCountAfter() && p < ds.data.ParCount(); ++p) {
    const std::string name = ds.GetParShortName(p);
    if (!ContainsText(name, "-A-P") && !ContainsText(name, "-AP") && !ContainsText(name, "-A-N") &&
        !ContainsText(name, "-AN"))
      continue;
    // Seeded from a fixed constant and the parameter index, so each parameter gets its own
    // repeatable sequence.
    std::mt19937 gen(0x9E3779B9u ^ static_cast<uint32_t>(p));
    for (float& v : ds.data.Values[static_cast<size_t>(p)]) {
      if (!(v < 1024.0f)) continue;
      // The top 24 bits of the output times 2^-24: every such value is exact in float and below 1.
      const float u = static_cast<float>(gen() >> 8) * 0x1.0p-24f;  // [0, 1)
      float r = v + u;
      if (r >= v + 1.0f) r = std::nextafter(v + 1.0f, v);  // rounding must not reach the next integer
      v = r;
    }
  }
}

}  // namespace quorix
