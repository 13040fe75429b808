/*
 * Implements one well of the plate map. TGridCell keeps the well's histogram, the fitted band list
 * and the curve evaluated from it, its colour, and its selection and enabled flags, and it paints
 * itself on a TCanvas in the style CellType picks. AbsMax, set by the Add overloads, scales the
 * vertical and polar styles, so a new histogram or curve must go through Add before it is painted.
 * Selection numbers come from one process-wide counter, and the flag size is process-wide too. The
 * stream record is written and read field for field in the same order. TPseudoWell reuses the
 * cell's bounds and colour to paint a header text.
 */
#include "plate_layout/grid_cell.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>
#include <optional>

#include "infra/binary_stream.h"
#include "infra/text_utils.h"

namespace quorix {

namespace {

// The version written by SaveToStream; LoadFromStream accepts versions 1 up to this value, so
// raising it means the reader must handle the new fields.
constexpr int32_t kCellVersion = 4;
constexpr TColor32 kWhiteColor = 0xFFFFFFFF;
constexpr TColor32 kBlackColor = 0xFF000000;

// Indexed by ClusterColor with n wrapped into 0..24; the entries are 24-bit values without alpha,
// and ClusterColor ORs in an alpha of 0xFF.
constexpr std::array<uint32_t, 25> kClusterRgb = {
    0x0000FF, 0x00E4E4, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFFB0B0, 0xFF00FF, 0x0000B0, 0x00BABA,
    0x00B000, 0xB0B000, 0xFF8484, 0xB000B0, 0x000087, 0x008787, 0x008700, 0x878700, 0xFF4949,
    0x870087, 0x000055, 0x005454, 0x005500, 0x555500, 0x550055, 0x085454};

// The flag size and the selection counter are plain process-wide values of the UI thread.
int32_t gFlagSize = 0;
// Incremented each time a cell becomes selected, and the value is copied into that cell's Tag, so
// a larger Tag means a later selection.
int64_t gSelectionCounter = 0;

// v sampled at the fractional index pos (linear interpolation, clamped to the ends).
double Interpolate(const std::vector<double>& v, double pos) {
  // Example: v = {0, 10, 20} and pos 1.25 give i = 1 and f = 0.25, so the result is 10 + 10 * 0.25
  // = 12.5; the end checks also keep v[i + 1] in range.
  if (v.empty()) return 0;
  if (pos <= 0) return v.front();
  const double last = static_cast<double>(v.size() - 1);
  if (pos >= last) return v.back();
  const size_t i = static_cast<size_t>(pos);
  const double f = pos - static_cast<double>(i);
  return v[i] + (v[i + 1] - v[i]) * f;
}

// Converts each edge separately through RoundHalfEven, giving the integer pixel rectangle that
// PutInRect works on.
TPixelRect PixelRect(const TRectF& r) {
  return {static_cast<int32_t>(RoundHalfEven(r.left)), static_cast<int32_t>(RoundHalfEven(r.top)),
          static_cast<int32_t>(RoundHalfEven(r.right)), static_cast<int32_t>(RoundHalfEven(r.bottom))};
}

// Shrinks the rectangle by d on every side; used to leave room for the selection frame.
TRectF Inset(const TRectF& r, double d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// The largest count of the histogram, never below 0, so an empty or all-negative histogram gives
// 0.
double LargestY(const Thistogram& h) {
  double m = 0;
  for (double y : h.Yvalue) m = std::max(m, y);
  return m;
}

}  // namespace

TColor32 ClusterColor(int32_t n) {
  // Wraps negative numbers too: n = -1 gives (-1 + 25) % 25 = 24, and n = 27 gives 2.
  const int32_t i = ((n % 25) + 25) % 25;
  return 0xFF000000u | kClusterRgb[static_cast<size_t>(i)];
}

int32_t GetFlagSize() { return gFlagSize; }
void SetFlagSize(int32_t size) { gFlagSize = size; }

TColor32 ContrastColor(TColor32 c) {
  // Decides per channel: 100 becomes 255 and 200 becomes 0, so the text is light on dark channels
  // and dark on light ones.
  auto ch = [](uint8_t v) -> uint8_t { return v <= 128 ? 255 : 0; };
  return ArgbColor(AlphaOf(c), ch(RedOf(c)), ch(GreenOf(c)), ch(BlueOf(c)));
}

std::vector<TPointF> RoundRectPoints(const TRectF& r, double radius) {
  // The radius is clamped to half the smaller side and to at least zero; for example, a 20 by 10
  // rectangle with radius 8 uses 5.
  radius = std::max(0.0, std::min({radius, r.Width() / 2, r.Height() / 2}));
  std::vector<TPointF> pts;
  // Arc centres in the order of the angles below: top right (0 to 90 degrees), top left, bottom
  // left, bottom right, so the polygon runs counter-clockwise on screen.
  const std::array<TPointF, 4> centres = {
      TPointF{r.right - radius, r.top + radius}, TPointF{r.left + radius, r.top + radius},
      TPointF{r.left + radius, r.bottom - radius}, TPointF{r.right - radius, r.bottom - radius}};
  constexpr int kSteps = 4;  // segments per quarter circle
  for (int q = 0; q < 4; ++q)
    for (int s = 0; s <= kSteps; ++s) {
      // Quarter q spans q * 90 to (q + 1) * 90 degrees in 5 points, 20 points in all; y subtracts
      // the sine because screen y grows downward.
      const double a = (q + static_cast<double>(s) / kSteps) * std::numbers::pi / 2;
      pts.push_back(
          {centres[size_t(q)].x + radius * std::cos(a), centres[size_t(q)].y - radius * std::sin(a)});
    }
  return pts;
}

// --- TGridCell -------------------------------------------------------------------------------

TGridCell::TGridCell() : CellInfo(std::make_unique<TCellInfo>()) {
  // The first cell made gives the flag size a default of 6, unless SetFlagSize has already set
  // one.
  if (gFlagSize == 0) gFlagSize = 6;
}

// Leaves Gauss, Bounds, selection, cluster, Standard and CellInfo as they are; only the fields set
// below return to their defaults.
void TGridCell::Clear() {
  FitKey = 0;
  FEnabled = true;
  FAdminEnabled = true;
  fColor = kCellGrey;
  fHisto.reset();
  DataOffset = 0;
  DataCount = 0;
  YValues.clear();
  Caption.clear();
  Legend.clear();
}

void TGridCell::SetCluster(int32_t n) {
  fCluster = n;
  fColor = ClusterColor(n);
}

void TGridCell::SetHisto(std::unique_ptr<Thistogram> h) {
  fHisto = std::move(h);
  if (fHisto) {
    // The histogram carries its well's position, so the position is stamped on every handover.
    fHisto->col = Col;
    fHisto->row = Row;
  }
}

void TGridCell::Add(std::unique_ptr<Thistogram> h) {
  // The shift is read before SetHisto frees the old histogram; when there is no old histogram, the
  // new one keeps its own shift.
  const std::optional<int32_t> shift = fHisto ? std::optional<int32_t>(fHisto->GetFullShift()) : std::nullopt;
  SetHisto(std::move(h));
  if (fHisto && shift) fHisto->SetFullShift(*shift);
  // Recomputes AbsMax for the new histogram with the curve the cell already holds.
  Add(YValues);
}

void TGridCell::Add(const std::vector<double>& yValues) {
  // The address test lets Add(YValues) recompute without copying the vector onto itself.
  if (&yValues != &YValues) YValues = yValues;
  // AbsMax becomes the curve's maximum, then the larger of that and the peak count; 1 is used only
  // when the curve is empty. Curve {2, 5} with counts peaking at 8 gives 8, no curve with a peak
  // of 0.5 gives 1, and a result of 0 is turned into 1 so that divisions stay defined.
  AbsMax = 1;
  if (!YValues.empty()) AbsMax = *std::max_element(YValues.begin(), YValues.end());
  if (fHisto) AbsMax = std::max(AbsMax, LargestY(*fHisto));
  if (AbsMax == 0) AbsMax = 1;
}

void TGridCell::CalcGauss() {
  // Without a histogram or bands the old curve is kept. The new curve does not update AbsMax; a
  // following Add(YValues) does.
  if (!fHisto || Gauss.Count() == 0) return;
  YValues = Gauss.Eval(fHisto->Xvalue);
}

void TGridCell::SetSelectedQuietly(bool v) {
  if (v == FSelected) return;
  FSelected = v;
  // Only becoming selected takes a new number; deselecting keeps the old Tag.
  if (v) Tag = ++gSelectionCounter;
}

void TGridCell::SetSelected(bool v) {
  // Tested here as well so that OnSelection is raised only on a real change.
  if (v == FSelected) return;
  SetSelectedQuietly(v);
  if (OnSelection) OnSelection(*this);
}

void TGridCell::SetRect(double left, double top, double width, double height) {
  Bounds = {left, top, left + width, top + height};
}

// Maps the band centre B0 linearly from the histogram's X range onto rect. With rect.left 0, width
// 100, X from 0 to 50 and B0 at 10, x is 20; a flag size of 6 then gives a square from 14 to 26
// that reaches 12 down from rect.top.
bool TGridCell::FlagRect(int32_t i, const TRectF& rect, TRectF& flag) const {
  if (!fHisto || i < 0 || i >= Gauss.Count()) return false;
  const double xmin = fHisto->GetMinXValue(), xmax = fHisto->GetMaxXValue();
  // Also rejects an empty or NaN range, because the comparison is then false.
  if (!(xmax > xmin)) return false;
  const double x = rect.left + rect.Width() * (Gauss[i]->B0 - xmin) / (xmax - xmin);
  // Bands outside the X range, or with a non-finite centre, get no flag.
  if (!std::isfinite(x) || x < rect.left || x > rect.right) return false;
  const double s = GetFlagSize();
  flag = {x - s, rect.top, x + s, rect.top + 2 * s};
  return true;
}

int32_t TGridCell::GetFlagNumber(double x, double y, const TRectF& rect) const {
  TRectF flag;
  // Flags may overlap; the lowest index wins, and -1 means the point hits none.
  for (int32_t i = 0; i < Gauss.Count(); ++i)
    if (FlagRect(i, rect, flag) && flag.Contains(x, y)) return i;
  return -1;
}

void TGridCell::DrawHisto(TCanvas& canvas, const TRectF& rect, bool showFlags) const {
  // Drawing needs at least two bins and more than one pixel of width.
  if (!fHisto || fHisto->GetCount() <= 1 || rect.Width() <= 1) return;
  const TPixelRect pr = PixelRect(rect);
  // The counts and the fitted curve share the largest count as their scale, so both are drawn
  // against the same axis.
  const double maxY = LargestY(*fHisto);
  const auto ys = Thistogram::PutInRect(pr, fHisto->Yvalue, maxY);
  canvas.SetPen({HistoColor, 1});
  for (size_t i = 0; i < ys.size(); ++i) {
    if (ys[i] >= pr.Bottom - 1) continue;  // an empty column
    // Columns sit at pixel centres, one per value returned by PutInRect.
    const double x = pr.Left + static_cast<double>(i) + 0.5;
    canvas.Line(x, pr.Bottom, x, ys[i]);
  }
  if (!YValues.empty()) {
    const auto fit = Thistogram::PutInRect(pr, YValues, maxY);
    std::vector<TPointF> pts;
    pts.reserve(fit.size());
    for (size_t i = 0; i < fit.size(); ++i)
      pts.push_back({pr.Left + static_cast<double>(i) + 0.5, static_cast<double>(std::max(fit[i], pr.Top))});
    if (pts.size() > 1) {
      canvas.SetPen({kBlackColor, 1});
      canvas.Polyline(pts);
    }
  }
  TRectF flag;
  for (int32_t i = 0; i < Gauss.Count(); ++i) {
    if (!FlagRect(i, rect, flag)) continue;
    const double x = (flag.left + flag.right) / 2;
    // Every band with a position gets a vertical marker line across rect, whether or not flags are
    // shown.
    canvas.SetPen({0x80000000, 1});
    canvas.Line(x, rect.top, x, rect.bottom);
    if (!showFlags) continue;
    const TBandPars& b = *Gauss[i];
    // Four colours tell apart enabled bands with Allow, other enabled bands, disabled bands with
    // Ban, and other disabled bands.
    const TColor32 c =
        b.GetEnabled() ? (b.Allow ? 0xFF008000 : 0xFF00FF00) : (b.Ban ? 0xFFFF0000 : 0xFF0000FF);
    canvas.FillRect(flag, c);
  }
}

void TGridCell::PaintVertical(TCanvas& canvas, const TRectF& r) const {
  // One line per pixel row from the left edge; the rows sample the histogram from its first bin
  // at the top to its last at the bottom, and the value AbsMax spans the cell's width.
  const auto& y = fHisto->Yvalue;
  // Requires fHisto; PaintStyle calls this only when HistoSize() is at least 2.
  const int32_t rows = static_cast<int32_t>(r.Height());
  if (rows < 2 || y.size() < 2) return;
  canvas.SetPen({HistoColor, 1});
  const double bins = static_cast<double>(y.size() - 1);
  for (int32_t j = 0; j < rows; ++j) {
    // Row j samples the histogram at j * bins / (rows - 1), so the first row reads bin 0 and the
    // last row the last bin; with 101 rows and 11 bins, row 50 reads bin 5. Values are divided by
    // AbsMax and clamped to 0..1.
    const double v = std::clamp(Interpolate(y, j * bins / (rows - 1)) / AbsMax, 0.0, 1.0);
    const double len = r.Width() * v;
    if (len <= 0) continue;
    const double yy = r.top + j + 0.5;
    canvas.Line(r.left, yy, r.left + len, yy);
  }
}

// Draws the fitted curve YValues, not the counts, as rays inside the ellipse inscribed in Bounds;
// PaintStyle calls it only when there is a histogram of at least 2 bins.
void TGridCell::PaintPolar(TCanvas& canvas, bool inverted) const {
  const double a = Bounds.Width() / 2, b = Bounds.Height() / 2;
  if (a < 1 || b < 1 || YValues.size() < 2) return;
  const double cx = Bounds.left + a, cy = Bounds.top + b;
  // The angle step keeps neighbouring rays about one pixel apart on the rim: with a = b = 20,
  // delta = atan(0.05) ≈ 0.04996, which gives n = 125.
  const double delta = std::min(std::atan(1 / a), std::atan(1 / b));
  const int32_t n = static_cast<int32_t>(std::floor(2 * std::numbers::pi / delta));
  if (n < 1) return;
  const double bins = static_cast<double>(YValues.size() - 1);
  canvas.SetPen({HistoColor, 1});
  for (int32_t k = 0; k <= n; ++k) {
    const double theta = k * delta;
    const double s = std::sin(theta), c = std::cos(theta);
    // The ellipse's radius at angle theta: theta 0 gives a, and theta pi/2 gives b.
    const double rho = a * b / std::sqrt((a * s) * (a * s) + (b * c) * (b * c));
    // Ray k samples the curve at k * bins / n, so one full turn covers the curve once.
    const double v = std::clamp(Interpolate(YValues, k * bins / n) / AbsMax, 0.0, 1.0);
    const double len = rho * v;
    if (len <= 0) continue;
    // Inverted rays run inward from the rim and the others outward from the centre; y is
    // subtracted because screen y grows downward.
    const double from = inverted ? rho : 0, to = inverted ? rho - len : len;
    canvas.Line(cx + from * c, cy - from * s, cx + to * c, cy - to * s);
  }
}

void TGridCell::PaintStyle(TCanvas& canvas) {
  canvas.SetPen({kBlackColor, 1});
  // Disabled cells are filled grey whatever their colour.
  canvas.SetBrush({GetEnabled() ? fColor : kCellGrey});
  // The selected shape sits 4 inside Bounds, clear of the dashed frame that Paint draws at an
  // inset of 2.
  const TRectF shape = FSelected ? Inset(Bounds, 4) : Bounds;
  switch (CellType) {
    case ctHorizontal:
      canvas.Polygon(RoundRectPoints(shape, 3));
      DrawHisto(canvas, Inset(Bounds, FSelected ? 5 : 1), false);
      break;
    case ctVertical:
      canvas.Polygon(RoundRectPoints(shape, 3));
      if (HistoSize() >= 2) PaintVertical(canvas, Bounds);
      break;
    case ctPolar:
    case ctPolarInverted:
      canvas.Ellipse(Bounds);
      if (HistoSize() >= 2) PaintPolar(canvas, CellType == ctPolarInverted);
      break;
    case ctCircle:
    // ctCircle and any other type value draw a plain ellipse.
    default:
      canvas.Ellipse(Bounds);
      break;
  }
}

void TGridCell::Paint(TCanvas& canvas) {
  // Empty or inverted Bounds draw nothing.
  if (Bounds.Width() <= 0 || Bounds.Height() <= 0) return;
  canvas.FillRect(Bounds, FSelected ? fColor : kWhiteColor);
  if (FSelected) {
    // The frame uses the cell colour with all colour bits flipped and full alpha, so it stands
    // apart from the fill.
    canvas.SetPen({~fColor | 0xFF000000u, 5, TPenStyle::Dash});
    canvas.SetBrush({kWhiteColor, true});
    canvas.Rectangle(Inset(Bounds, 2));
  }
  // A disabled cell always gets its style drawn, even with DefaultDraw off.
  if (DefaultDraw || !GetEnabled()) PaintStyle(canvas);
  if (Standard) {
    const TRectF disc = {Bounds.left, Bounds.top, Bounds.left + 12, Bounds.top + 12};
    canvas.SetPen({0xFF0000FF, 1});
    canvas.SetBrush({0xFF0000FF});
    canvas.Ellipse(disc);
    TFontSpec f;
    f.sizePt = 6;
    f.bold = true;
    f.color = kWhiteColor;
    canvas.SetFont(f);
    canvas.Text(disc.left + 6, disc.top + 6, "S", taHCenter | taVCenter);
  }
  if (QcFlags != 0 && GetEnabled()) {
    // A call to check: a warning triangle in the top right corner.
    const double s = std::clamp(std::min(Bounds.Width(), Bounds.Height()) / 3, 6.0, 14.0);
    canvas.SetPen({kBlackColor, 1});
    canvas.SetBrush({kQcMarkColor});
    canvas.Polygon({{Bounds.right - s, Bounds.top + s},
                    {Bounds.right, Bounds.top + s},
                    {Bounds.right - s / 2, Bounds.top}});
    TFontSpec f;
    f.sizePt = 6;
    f.bold = true;
    f.color = kBlackColor;
    canvas.SetFont(f);
    canvas.Text(Bounds.right - s / 2, Bounds.top + s * 0.6, "!", taHCenter | taVCenter);
  }
  // Each disable flag draws one diagonal, so a cell disabled both ways shows a cross, and a
  // disabled cell shows no text.
  if (!GetEnabled()) {
    canvas.SetPen({0xFFFF0000, 5});
    if (!FEnabled) canvas.Line(Bounds.left, Bounds.top, Bounds.right, Bounds.bottom);
    if (!FAdminEnabled) canvas.Line(Bounds.right, Bounds.top, Bounds.left, Bounds.bottom);
  } else if (ShowText) {
    // Caption wins over Legend when both are set.
    const std::string& t = Caption.empty() ? Legend : Caption;
    if (!t.empty()) {
      TFontSpec f;
      f.color = ContrastColor(fColor);
      canvas.SetFont(f);
      canvas.Text((Bounds.left + Bounds.right) / 2, (Bounds.top + Bounds.bottom) / 2, t,
                  taHCenter | taVCenter);
    }
  }
}

// Fields must stay in the order LoadFromStream reads them; Bounds are stored as singles and may
// come back rounded.
void TGridCell::SaveToStream(TByteWriter& w) const {
  w.WriteInt32(kCellVersion);
  w.WriteSingle(static_cast<float>(Bounds.left));
  w.WriteSingle(static_cast<float>(Bounds.top));
  w.WriteSingle(static_cast<float>(Bounds.right));
  w.WriteSingle(static_cast<float>(Bounds.bottom));
  w.WriteBool(fHisto != nullptr);
  if (fHisto) w.WriteInt32(fHisto->GetFullShift());
  w.WriteBool(true);  // the band list always exists
  Gauss.SaveToStream(w);
  w.WriteUInt32(fColor);
  w.WriteBool(FSelected);
  w.WriteBool(FEnabled);
  w.WriteBool(FAdminEnabled);
  w.WriteString(Caption);
  w.WriteString(Legend);
  w.WriteBool(Standard);
  w.WriteUInt32(HistoColor);
  CellInfo->SaveToStream(w);
}

int32_t TGridCell::LoadFromStream(TByteReader& r) {
  // Cleared before any read, so FitKey is 0 even when the read throws.
  FitKey = 0;  // the bands read are no fit of the current inputs
  // Everything is read before the cell changes, so a garbled record leaves the cell as it was.
  const int32_t version = r.ReadInt32();
  if (version < 1 || version > kCellVersion) throw EStreamReadError();
  TRectF bounds;
  bounds.left = r.ReadSingle();
  bounds.top = r.ReadSingle();
  bounds.right = r.ReadSingle();
  bounds.bottom = r.ReadSingle();
  std::optional<int32_t> shift;
  // The record holds only the histogram's shift, not the histogram itself.
  if (r.ReadBool()) shift = r.ReadInt32();
  std::optional<TBandList> bands;
  if (r.ReadBool()) {
    bands.emplace();
    bands->LoadFromStream(r);
  }
  const TColor32 color = r.ReadUInt32();
  const bool selected = r.ReadBool(), enabled = r.ReadBool(), adminEnabled = r.ReadBool();
  std::string caption = r.ReadString(), legend = r.ReadString();
  const bool standard = r.ReadBool();
  const TColor32 histoColor = r.ReadUInt32();
  // The new info keeps the cell's Position; records of versions 1 and 2 carry no TCellInfo, and
  // the current one is then kept.
  auto info = std::make_unique<TCellInfo>(CellInfo->Position);
  if (version > 2) info->LoadFromStream(r);

  Bounds = bounds;
  // The stored shift is dropped when the cell has no current histogram.
  if (shift && fHisto) fHisto->SetFullShift(*shift);
  // A record without a band list keeps the current bands.
  if (bands) Gauss = std::move(*bands);
  fColor = color;
  FSelected = selected;
  FEnabled = enabled;
  FAdminEnabled = adminEnabled;
  Caption = std::move(caption);
  Legend = std::move(legend);
  Standard = standard;
  HistoColor = histoColor;
  if (version > 2) CellInfo = std::move(info);
  return version;
}

// --- TPseudoWell -----------------------------------------------------------------------------

TPseudoWell::TPseudoWell() { fColor = kBlackColor; }

// fColor, set to black by the constructor, is the text colour; the background is filled even when
// there is no text.
void TPseudoWell::Paint(TCanvas& canvas) {
  if (Bounds.Width() <= 0 || Bounds.Height() <= 0) return;
  canvas.FillRect(Bounds, Backcolor);
  if (text.empty()) return;
  TFontSpec f;
  f.color = fColor;
  canvas.SetFont(f);
  canvas.Text((Bounds.left + Bounds.right) / 2, (Bounds.top + Bounds.bottom) / 2, text,
              taHCenter | taVCenter);
}

}  // namespace quorix
