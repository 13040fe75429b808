#include "chart/vp_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "infra/atomic_file.h"
#include "infra/csv_text.h"

namespace quorix {

namespace {

int32_t SafeRound(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, -1e9, 1e9)));
}

bool SameF(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

std::string General6(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

std::string Scientific(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

}  // namespace

bool TVPAxesState::Matches(const TVPAxesState& o) const {
  if (!Valid || !o.Valid) return false;
  return SameF(MinX, o.MinX) && SameF(MaxX, o.MaxX) && SameF(MinY, o.MinY) && SameF(MaxY, o.MaxY) &&
         SameF(MaxXPlus, o.MaxXPlus) && XProbe0 == o.XProbe0 && XProbe1 == o.XProbe1 &&
         XProbe2 == o.XProbe2 && YProbe0 == o.YProbe0 && YProbe1 == o.YProbe1 && YProbe2 == o.YProbe2 &&
         BufWidth == o.BufWidth && BufHeight == o.BufHeight && CtrlWidth == o.CtrlWidth &&
         CtrlHeight == o.CtrlHeight && ChartTitle == o.ChartTitle && XTitle == o.XTitle &&
         YTitle == o.YTitle && FontName == o.FontName && Categories == o.Categories &&
         FontSize == o.FontSize && BackColor == o.BackColor && TitleColor == o.TitleColor &&
         FontColor == o.FontColor && MarkSize == o.MarkSize && SeriesCount == o.SeriesCount &&
         XLog == o.XLog && YLog == o.YLog && XVisible == o.XVisible && YVisible == o.YVisible &&
         Grid == o.Grid && Camera == o.Camera && ScaleBars == o.ScaleBars;
}

TColor32 ChartPaletteColor(int32_t n) {
  static const TColor32 colors[] = {0xFF1F77B4, 0xFFFF7F0E, 0xFF2CA02C, 0xFFD62728, 0xFF9467BD, 0xFF8C564B,
                                    0xFFE377C2, 0xFF7F7F7F, 0xFFBCBD22, 0xFF17BECF, 0xFF393B79, 0xFFAD494A};
  const int32_t k = static_cast<int32_t>(std::size(colors));
  return colors[((n % k) + k) % k];
}

TVPChart::TVPChart()
    : XAxes(std::make_unique<TVPHorAxes>(this)),
      YAxes(std::make_unique<TVPVertAxes>(this)),
      factory_(NewRasterBitmap) {
  titleColor_ = 0xFFFFFFFF;
  // Owners clear the tool list when they refill a chart (a plate's band gates drawn anew).
  Tools.release_ = [this](std::vector<std::unique_ptr<TVPTool>>& items) {
    MouseControls.clear();
    capture_ = nullptr;
    if (dispatchDepth_ == 0) return;
    for (size_t i = items.size(); i-- > 0;) graveyard_.push_back(std::move(items[i]));
    items.clear();
  };
}

TVPChart::~TVPChart() {
  Tools.Clear();
  graveyard_.clear();
}

// ---------------------------------------------------------------- properties

void TVPChart::SetXSuperMax(bool on) {
  if (on && !xSuperMax_) superX_.reset();
  xSuperMax_ = on;
}

void TVPChart::SetYSuperMax(bool on) {
  if (on && !ySuperMax_) superY_.reset();
  ySuperMax_ = on;
}

void TVPChart::SetDotSize(int32_t s) {
  const int64_t a = std::llabs(static_cast<int64_t>(s)) | 1;
  dotSize_ = static_cast<int32_t>(std::min<int64_t>(a, 2147483647));
  for (auto& ser : Series) ser->PointSize = dotSize_;
}

bool TVPChart::Categorical() const {
  return !Series.empty() && Series.front()->fXLabelCount > 0 && Series.front()->Count() > 0;
}

void TVPChart::SetXScale(const std::optional<TScale>& s) {
  xScale_ = s;
  SyncAxisScales();
  InvalidateAxes();
}

void TVPChart::SetYScale(const std::optional<TScale>& s) {
  yScale_ = s;
  SyncAxisScales();
  InvalidateAxes();
}

void TVPChart::SetCursor(TCursorShape c) {
  if (c == cursor_) return;
  cursor_ = c;
  if (OnCursorChange) OnCursorChange(c);
}

void TVPChart::ReleaseCapture(TVPCommon* part) {
  if (capture_ == part) capture_ = nullptr;
}

TRectF TVPChart::CornerRect() const { return {0, double(T_ + H_), double(L_), double(ctrlH_)}; }

bool TVPChart::InPanel(float x, float y) const { return x >= L_ && x < L_ + W_ && y >= T_ && y < T_ + H_; }

// ---------------------------------------------------------------- extent and ranges

namespace {

struct TExtent {
  bool any = false;
  double lo = 0, hi = 0;
  void Add(double v) {
    if (!std::isfinite(v)) return;
    if (!any) {
      lo = hi = v, any = true;
    } else {
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
  }
};

}  // namespace

// Extent of one axis over the visible series with points and the visible auto-scaling tools.
static TExtent DataExtent(const TVPChart& c, bool x) {
  TExtent e;
  for (const auto& s : c.Series) {
    if (!s->Visible || !s->HasExtent()) continue;
    const bool zero = x ? s->IncludeXZero : s->IncludeYZero;
    const float lo = x ? s->MinXVal : s->MinYVal, hi = x ? s->MaxXVal : s->MaxYVal;
    e.Add(zero ? std::min(0.0f, lo) : lo);
    e.Add(zero ? std::max(0.0f, hi) : hi);
  }
  for (size_t i = 0; i < c.Tools.size(); ++i) {
    const TVPTool* t = c.Tools[i];
    if (!t->Visible || !t->AutoScale) continue;
    e.Add(x ? t->MinXVal() : t->MinYVal());
    e.Add(x ? t->MaxXVal() : t->MaxYVal());
  }
  return e;
}

float TVPChart::MinXVal() const { return static_cast<float>(DataExtent(*this, true).lo); }
float TVPChart::MaxXVal() const { return static_cast<float>(DataExtent(*this, true).hi); }
float TVPChart::MinYVal() const { return static_cast<float>(DataExtent(*this, false).lo); }
float TVPChart::MaxYVal() const { return static_cast<float>(DataExtent(*this, false).hi); }

// Automatic range of one axis: the data extent or the manual limits (projected through a scale
// being retuned), widened by the super range, then an empty range opened by one on each side.
void TVPChart::AutoRange(TVPAxisKind axis) {
  const bool isX = axis == axX;
  float& mn = isX ? MinX : MinY;
  float& mx = isX ? MaxX : MaxY;
  const auto& scale = isX ? xScale_ : yScale_;
  auto& super = isX ? superX_ : superY_;
  const bool minMan = isX ? XMinMan : YMinMan, maxMan = isX ? XMaxMan : YMaxMan;
  const bool memo = memo_.active && memo_.axis == axis && scale;
  if ((isX ? xAutoScale_ : yAutoScale_) || !(mn < mx)) {
    double lo, hi;
    if (memo) {
      lo = scale->Scale(minMan ? memo_.manLo : memo_.dataLo);
      hi = scale->Scale(maxMan ? memo_.manHi : memo_.dataHi);
    } else {
      const TExtent e = DataExtent(*this, isX);
      lo = minMan ? (isX ? MinXMan : MinYMan) : e.lo;
      hi = maxMan ? (isX ? MaxXMan : MaxYMan) : e.hi;
    }
    if (isX ? xSuperMax_ : ySuperMax_) {
      if (super) {
        lo = std::min(
            lo, memo && memo_.hasSuper ? static_cast<double>(scale->Scale(memo_.superLo)) : super->first);
        hi = std::max(
            hi, memo && memo_.hasSuper ? static_cast<double>(scale->Scale(memo_.superHi)) : super->second);
      }
      super = {static_cast<float>(lo), static_cast<float>(hi)};
    }
    mn = static_cast<float>(lo);
    mx = static_cast<float>(hi);
    if (!isX && std::any_of(Series.begin(), Series.end(), [](const auto& s) { return s->IsArea(); })) {
      mn = std::min(0.0f, mn);
      mx = std::max(0.0f, mx);
    }
    const auto& event = isX ? OnXAutoscale : OnYAutoscale;
    if (event) event(this);
  }
  if (!std::isfinite(mn) || !std::isfinite(mx)) mn = mx = 0;
  if (mn > mx) std::swap(mn, mx);
  if (mn == mx) {
    mn -= 1;
    mx += 1;
  }
}

void TVPChart::ResetSuperMaxMin() {
  superX_.reset();
  superY_.reset();
}

// ---------------------------------------------------------------- coordinates

double TVPChart::XValueToBitmapF(double x) const {
  const double d = static_cast<double>(MaxX) + MaxXPlus - MinX;
  if (MinX == MaxX || d == 0) return W_ / 2;
  return (x - MinX) / d * (W_ - 1);
}

double TVPChart::YValueToBitmapF(double y) const {
  if (MinY == MaxY) return H_ / 2.0;
  return (1 - (y - MinY) / (static_cast<double>(MaxY) - MinY)) * (H_ - 1);
}

int32_t TVPChart::XValueToBitmap(double x) const {
  if (MinX == MaxX) return W_ / 2;
  return SafeRound(XValueToBitmapF(x));
}

int32_t TVPChart::YValueToBitmap(double y) const {
  if (MinY == MaxY) return H_ / 2;
  return SafeRound(YValueToBitmapF(y));
}

double TVPChart::XScreenToValueF(double X) const {
  if (W_ < 2) return 0;
  return MinX + (static_cast<double>(MaxX) + MaxXPlus - MinX) * (X - L_) / (W_ - 1);
}

double TVPChart::YScreenToValueF(double Y) const {
  if (H_ < 2) return 0;
  return MinY + (static_cast<double>(MaxY) - MinY) * (1 - (Y - T_) / (H_ - 1));
}

TPointF TVPChart::ValueToScreen(TPointS p) const {
  return {double(XValueToScreen(p.x)), double(YValueToScreen(p.y))};
}

TRectF TVPChart::ValueRectToAbsolute(const TRectF& v) const {
  return {XValueToScreenF(v.left), YValueToScreenF(v.bottom), XValueToScreenF(v.right),
          YValueToScreenF(v.top)};
}

TRectF TVPChart::AbsoluteToValueRect(const TRectF& p) const {
  return {XScreenToValueF(p.left), YScreenToValueF(p.bottom), XScreenToValueF(p.right),
          YScreenToValueF(p.top)};
}

std::vector<TPointF> TVPChart::ContourToScreen(const std::vector<TPointS>& contour) const {
  std::vector<TPointF> out;
  out.reserve(contour.size());
  for (const auto& p : contour) out.push_back(ValueToScreen(p));
  return out;
}

TRectF TVPChart::ContourToCircumscribedRectangle(const std::vector<TPointS>& contour) const {
  if (contour.empty()) return {};
  TRectF r{1e300, 1e300, -1e300, -1e300};
  for (const auto& p : ContourToScreen(contour)) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}

double TVPChart::XAddPointSize(double x, double s) const { return XScreenToValueF(XValueToScreenF(x) + s); }

double TVPChart::YAddPointSize(double y, double s) const { return YScreenToValueF(YValueToScreenF(y) - s); }

// ---------------------------------------------------------------- building

void TVPChart::SeriesClear() { Series.clear(); }

std::string TVPChart::AskCaption(const std::string& caption, const std::string& prompt,
                                 const std::string& def) {
  return OnGetCaption ? OnGetCaption(caption, prompt, def) : def;
}

TVPSelectTool* TVPChart::AddContour(const std::vector<double>& x, const std::vector<double>& y,
                                    const void* object, TColor32 color) {
  auto* t = NewTool<TVPSelectTool>();
  t->anObject = object;
  t->SetColor(color);
  t->AddVertices(x, y);
  return t;
}

TVPLineSeries* TVPChart::QuickPlot(const std::vector<float>& y, TColor32 color) {
  std::vector<float> x(y.size());
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  return QuickPlot(x, y, color);
}

TVPLineSeries* TVPChart::QuickPlot(const std::vector<float>& x, const std::vector<float>& y, TColor32 color) {
  SeriesClear();
  auto* s = NewSeries<TVPLineSeries>();
  s->SetColor(color);
  s->ShowPoints = false;
  s->AddXYs(x, y);
  return s;
}

TVPPointSeries* TVPChart::Plot(const std::vector<float>& x, const std::vector<float>& y, int32_t pointSize,
                               TColor32 color, std::optional<std::pair<float, float>> yRange) {
  SeriesClear();
  auto* s = NewSeries<TVPPointSeries>();
  s->SetColor(color);
  s->PointSize = pointSize;
  s->AddXYs(x, y);
  if (yRange) {
    YMinMan = YMaxMan = true;
    MinYMan = yRange->first;
    MaxYMan = yRange->second;
  }
  return s;
}

TVPPointSeries* TVPChart::Plot(const std::vector<TPointS>& points, int32_t pointSize, TColor32 color) {
  std::vector<float> x, y;
  for (const auto& p : points) x.push_back(p.x), y.push_back(p.y);
  return Plot(x, y, pointSize, color);
}

TVPPointSeries* TVPChart::Plot(const std::vector<std::vector<float>>& m, int32_t pointSize, TColor32 color) {
  std::vector<float> x, y;
  for (const auto& row : m)
    if (row.size() >= 2) x.push_back(row[0]), y.push_back(row[1]);
  return Plot(x, y, pointSize, color);
}

void TVPChart::SetSize(int32_t w, int32_t h) {
  ctrlW_ = std::max(0, w);
  ctrlH_ = std::max(0, h);
}

void TVPChart::Reset() {
  SeriesClear();
  MouseControls.clear();
  capture_ = nullptr;
  for (size_t i = Tools.size(); i-- > 0;) DeleteTool(Tools[i]);
  xAutoScale_ = yAutoScale_ = true;
  XMinMan = XMaxMan = YMinMan = YMaxMan = false;
  MaxXPlus = 0;
  ResetSuperMaxMin();
  InvalidateAxes();
}

void TVPChart::EndUpdate() {
  if (updating_ > 0) --updating_;
}

void TVPChart::SetBitmapFactory(TVPBitmapFactory f) {
  factory_ = f ? std::move(f) : TVPBitmapFactory(NewRasterBitmap);
  buffer_.reset();
  axesImage_.reset();
  serBitmap_.reset();
  toolBitmap_.reset();
  axesValid_ = false;
}

// ---------------------------------------------------------------- drawing

void TVPChart::EnsureBitmaps() {
  auto fit = [&](std::unique_ptr<TVPBitmap>& b, int w, int h, bool transparent) {
    if (!b || b->Width() != w || b->Height() != h) {
      b = factory_(w, h, transparent);
      return true;
    }
    return false;
  };
  // Both buffers are fitted, whatever the first one gives.
  const bool bufferChanged = fit(buffer_, ctrlW_, ctrlH_, false);
  const bool axesChanged = fit(axesImage_, ctrlW_, ctrlH_, false);
  if (bufferChanged || axesChanged) axesValid_ = false;
}

void TVPChart::SyncAxisScales() {
  if (xScale_) XAxes->SetLog(xScale_->Kind != stLin);
  if (yScale_) YAxes->SetLog(yScale_->Kind != stLin);
}

void TVPChart::Layout(TCanvas& tm) {
  tm.SetFont(Font);
  const double th = tm.TextExtent("0").height;
  auto barOn = [&](const std::optional<TScale>& s) {
    return showScaleBars_ && s && ctrlW_ >= 80 && ctrlH_ >= 80 && s->GetLinearRangeInfo().Available;
  };
  xBar_.Visible = barOn(xScale_);
  yBar_.Visible = barOn(yScale_);
  const int xStrip = XScaleBarStrip(), yStrip = YScaleBarStrip();
  if (title_.empty()) {
    T_ = static_cast<int32_t>(std::ceil(th / 2)) + 2;
  } else {
    TFontSpec tf = Font;
    tf.sizePt = Font.sizePt * 1.2;
    tf.bold = true;
    tm.SetFont(tf);
    T_ = static_cast<int32_t>(std::ceil(tm.TextExtent(title_).height)) + 4;
    tm.SetFont(Font);
  }
  T_ = std::min(T_, ctrlH_);
  auto clampW = [&](int v) { return std::max(0, v); };
  H_ = clampW(ctrlH_ - T_ - static_cast<int>(std::ceil(2 * th + MarkSize + 4)) - xStrip);
  W_ = clampW(ctrlW_ - yStrip - 60);
  YAxes->CreateLabels(tm);
  L_ = std::min(ctrlW_, yStrip + static_cast<int32_t>(std::ceil(YAxes->GetWidth(tm))));
  int right = static_cast<int>(std::ceil(th));
  W_ = clampW(ctrlW_ - L_ - right);
  XAxes->CreateLabels(tm);
  if (!XAxes->XLabels() && !XAxes->labels.Items.empty()) {
    double w = 0;
    for (const auto& l : XAxes->labels.Items)
      if (l.ShowText) w = std::max(w, l.ts.width);
    right = std::max(right, static_cast<int>(std::ceil(w / 2)) + 2);
  }
  W_ = clampW(ctrlW_ - L_ - right);
  H_ = clampW(ctrlH_ - T_ - static_cast<int>(std::ceil(XAxes->GetHeight(tm))) - xStrip);
  YAxes->CreateLabels(tm);
  const int32_t L2 = std::min(ctrlW_, yStrip + static_cast<int32_t>(std::ceil(YAxes->GetWidth(tm))));
  if (L2 != L_) {
    L_ = L2;
    W_ = clampW(ctrlW_ - L_ - right);
  }
  XAxes->CreateLabels(tm);
  xBar_.Rect = {double(L_), double(ctrlH_ - xStrip), double(L_ + W_), double(ctrlH_)};
  yBar_.Rect = {0, double(T_), double(yStrip), double(T_ + H_)};
  if (xScale_) xBar_.Position = xScale_->ParamPositionInt();
  if (yScale_) yBar_.Position = yScale_->ParamPositionInt();
}

TVPAxesState TVPChart::CurrentAxesState() const {
  TVPAxesState s;
  s.MinX = MinX, s.MaxX = MaxX, s.MinY = MinY, s.MaxY = MaxY, s.MaxXPlus = MaxXPlus;
  const double mx = (static_cast<double>(MinX) + MaxX) / 2, my = (static_cast<double>(MinY) + MaxY) / 2;
  s.XProbe0 = XAxes->ValueToLabel(MinX), s.XProbe1 = XAxes->ValueToLabel(mx),
  s.XProbe2 = XAxes->ValueToLabel(MaxX);
  s.YProbe0 = YAxes->ValueToLabel(MinY), s.YProbe1 = YAxes->ValueToLabel(my),
  s.YProbe2 = YAxes->ValueToLabel(MaxY);
  s.BufWidth = W_, s.BufHeight = H_, s.CtrlWidth = ctrlW_, s.CtrlHeight = ctrlH_;
  s.ChartTitle = title_, s.XTitle = XAxes->Caption, s.YTitle = YAxes->Caption, s.FontName = Font.family;
  if (Categorical())
    for (const auto& l : Series.front()->fXLabels) s.Categories += l + "\n";
  s.FontSize = static_cast<float>(Font.sizePt);
  s.BackColor = backColor_, s.TitleColor = titleColor_, s.FontColor = Font.color;
  s.MarkSize = MarkSize, s.SeriesCount = static_cast<int32_t>(Series.size());
  s.XLog = XAxes->GetLog(), s.YLog = YAxes->GetLog(), s.XVisible = XAxes->Visible,
  s.YVisible = YAxes->Visible;
  s.Grid = showGrid_, s.Camera = ForCamera, s.ScaleBars = xBar_.Visible || yBar_.Visible;
  s.Valid = std::isfinite(s.XProbe0) && std::isfinite(s.XProbe1) && std::isfinite(s.XProbe2) &&
            std::isfinite(s.YProbe0) && std::isfinite(s.YProbe1) && std::isfinite(s.YProbe2);
  return s;
}

bool TVPChart::AxesUpToDate() const {
  return axesValid_ && axesImage_ && CurrentAxesState().Matches(axesState_);
}

void TVPChart::PaintAxesImage() {
  const TVPAxesState st = CurrentAxesState();
  if (axesValid_ && st.Matches(axesState_)) return;
  TCanvas& cv = axesImage_->Canvas();
  cv.ResetClip();
  cv.FillRect({0, 0, double(ctrlW_), double(ctrlH_)}, backColor_ | 0xFF000000u);
  cv.FillRect({0, 0, double(ctrlW_), double(T_)}, titleColor_ | 0xFF000000u);
  if (!title_.empty()) {
    TFontSpec tf = Font;
    tf.sizePt = Font.sizePt * 1.2;
    tf.bold = true;
    cv.SetFont(tf);
    cv.Text(L_ + W_ / 2.0, 2, title_, taHCenter | taTop);
  }
  cv.SetAntialias(true);
  YAxes->Paint(cv);
  XAxes->Paint(cv);
  for (const TVPScaleBar* bar : {&xBar_, &yBar_}) {
    if (!bar->Visible) continue;
    const TRectF r = bar->Rect;
    const bool vert = bar == &yBar_;
    cv.FillRect(r, 0xFFF0F0F0);
    if (vert) {
      const double x = std::floor((r.left + r.right) / 2);
      cv.FillRect({x - 1, r.top, x + 1, r.bottom}, 0xFF808080);
      const double y = r.bottom - 1 - (r.Height() - 1) * bar->Position / 1000.0;
      cv.FillRect({r.left + 1, y - 3, r.right - 1, y + 3}, 0xFF404040);
    } else {
      const double y = std::floor((r.top + r.bottom) / 2);
      cv.FillRect({r.left, y - 1, r.right, y + 1}, 0xFF808080);
      const double x = r.left + (r.Width() - 1) * bar->Position / 1000.0;
      cv.FillRect({x - 3, r.top + 1, x + 3, r.bottom - 1}, 0xFF404040);
    }
  }
  axesState_ = st;
  axesValid_ = true;
  ++axesPaints_;
}

void TVPChart::PaintSeriesLayer() {
  serBitmap_->Fill(backColor_ | 0xFF000000u);
  if (W_ <= 0 || H_ <= 0) return;
  for (auto& s : Series)
    if (s->Visible) s->PaintLayer(*serBitmap_);
}

void TVPChart::PaintToolLayer() {
  if (!toolBitmap_) return;
  toolBitmap_->Fill(0);
  if (W_ <= 0 || H_ <= 0) return;
  TCanvas& cv = toolBitmap_->Canvas();
  cv.ResetClip();
  cv.SetAntialias(true);
  for (size_t i = 0; i < Tools.size(); ++i)
    if (Tools[i]->Visible) Tools[i]->Paint(cv);
}

void TVPChart::Compose() {
  if (!buffer_ || !axesImage_) return;
  buffer_->CopyFrom(*axesImage_);
  TCanvas& cv = buffer_->Canvas();
  if (W_ > 0 && H_ > 0 && serBitmap_ && toolBitmap_) {
    const TRectF panel = PanelRect();
    cv.Save();
    cv.SetClip(panel);
    const double dx = std::round(drag_.panDx), dy = std::round(drag_.panDy);
    cv.DrawImage({panel.left + dx, panel.top + dy, panel.right + dx, panel.bottom + dy}, serBitmap_->Pixels(),
                 W_, H_);
    cv.DrawImage(panel, toolBitmap_->Pixels(), W_, H_);
    if (showGrid_) {
      XAxes->PaintGrid(cv);
      YAxes->PaintGrid(cv);
    }
    if (drag_.mode == TDragMode::Zoom) {
      cv.SetPen({Font.color, 1, TPenStyle::Dash});
      cv.SetBrush({0x20000080, false});
      cv.SetAntialias(false);
      const TRectF z = ZoomRect();
      cv.Rectangle({std::floor(z.left) + 0.5, std::floor(z.top) + 0.5, std::floor(z.right) + 0.5,
                    std::floor(z.bottom) + 0.5});
    }
    cv.Restore();
  }
  if (!ForCamera && ctrlW_ >= 16 && ctrlH_ >= 32) {
    // The top-left button: three bars.
    const TRectF r = TopLeftRect();
    cv.FillRect({r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, 0xFFE8E8E8);
    for (int i = 0; i < 3; ++i)
      cv.FillRect({r.left + 4, r.top + 4 + i * 3.0, r.right - 4, r.top + 5 + i * 3.0}, 0xFF404040);
  }
  if (showLegend_) DrawLegendBitmap(cv);
  if (OnXYCornerClick && !ForCamera) {
    const TRectF r = CornerRect();
    if (r.Width() >= 12 && r.Height() >= 12) {
      const double cx = std::floor((r.left + r.right) / 2), cy = std::floor((r.top + r.bottom) / 2);
      cv.SetPen({0xFF404040, 1});
      cv.Line(cx - 4, cy + 4, cx + 4, cy - 4);
      cv.FillRect({cx + 1, cy - 4, cx + 5, cy - 3}, 0xFF404040);
      cv.FillRect({cx + 4, cy - 4, cx + 5, cy}, 0xFF404040);
      cv.FillRect({cx - 4, cy + 3, cx, cy + 4}, 0xFF404040);
      cv.FillRect({cx - 4, cy, cx - 3, cy + 4}, 0xFF404040);
    }
  }
}

void TVPChart::DrawLegendBitmap(TCanvas& cv) {
  if (Series.empty()) return;
  cv.SetFont({Font.family, Font.sizePt, false, false, 0xFF000000});
  double rowH = 0, capW = 0;
  for (const auto& s : Series) {
    const TSizeF e = s->Caption.empty() ? TSizeF{0, 8} : cv.TextExtent(s->Caption);
    rowH = std::max(rowH, e.height);
    capW = std::max(capW, e.width);
  }
  const double w = capW + 20;
  const double h = std::min<double>(ctrlH_, Series.size() * rowH + 10);
  const double x0 = std::max<double>(L_, L_ + W_ - w - 4), y0 = T_ + 4;
  cv.Save();
  cv.SetClip({x0, y0, x0 + w, y0 + h});
  cv.FillRect({x0, y0, x0 + w, y0 + h}, 0xFFFFFFFF);
  for (size_t i = 0; i < Series.size(); ++i) {
    const double y = y0 + 5 + i * rowH;
    if (y + rowH > y0 + h) break;
    cv.FillRect({x0 + 3, y + 1, x0 + 13, y + rowH - 1}, Series[i]->GetColor() | 0xFF000000u);
    if (!Series[i]->Caption.empty()) cv.Text(x0 + 20, y, Series[i]->Caption, taLeft | taTop);
  }
  cv.Restore();
}

void TVPChart::Draw() {
  if (updating_ > 0 || ctrlW_ <= 0 || ctrlH_ <= 0) return;
  EnsureBitmaps();
  AutoRange(axY);
  AutoRange(axX);
  SyncAxisScales();
  Layout(buffer_->Canvas());
  if (!serBitmap_ || serBitmap_->Width() != W_ || serBitmap_->Height() != H_)
    serBitmap_ = factory_(W_, H_, false);
  if (!toolBitmap_ || toolBitmap_->Width() != W_ || toolBitmap_->Height() != H_)
    toolBitmap_ = factory_(W_, H_, true);
  PaintAxesImage();
  PaintSeriesLayer();
  PaintToolLayer();
  Compose();
}

void TVPChart::Invalidate() {
  if (OnInvalidate) OnInvalidate();
}

void TVPChart::DoRepaint() {
  if (updating_ > 0) return;
  Compose();
  Invalidate();
}

void TVPChart::DoDrawRepaint() {
  Draw();
  Invalidate();
}

void TVPChart::PaintTools() {
  if (updating_ > 0 || !buffer_) return;
  PaintToolLayer();
  Compose();
  Invalidate();
}

void TVPChart::PaintTo(TCanvas& target, double x, double y) {
  if (!buffer_) Draw();
  if (!buffer_ || ctrlW_ <= 0 || ctrlH_ <= 0) return;
  target.DrawImage({x, y, x + ctrlW_, y + ctrlH_}, buffer_->Pixels(), ctrlW_, ctrlH_);
}

// ---------------------------------------------------------------- tools

bool TVPChart::HasTool(const TVPCommon* part) const {
  for (size_t i = 0; i < Tools.size(); ++i)
    if (Tools[i] == part) return true;
  return false;
}

TVPSelectTool* TVPChart::ActiveSelectTool() const {
  return MouseControls.empty() ? nullptr : dynamic_cast<TVPSelectTool*>(MouseControls.front());
}

void TVPChart::DeleteTool(TVPTool* tool) {
  if (!tool) return;
  MouseControls.erase(std::remove(MouseControls.begin(), MouseControls.end(), tool), MouseControls.end());
  if (capture_ == tool) capture_ = nullptr;
  auto owned = Tools.Extract(tool);
  if (owned && dispatchDepth_ > 0) graveyard_.push_back(std::move(owned));
}

void TVPChart::DeleteToolByObject(const void* object) {
  for (size_t i = Tools.size(); i-- > 0;)
    if (Tools[i]->anObject == object) DeleteTool(Tools[i]);
}

void TVPChart::DeleteBlackMarked() {
  for (size_t i = Tools.size(); i-- > 0;)
    if (Tools[i]->BlackMarked) DeleteTool(Tools[i]);
}

void TVPChart::NormalizeBandTools() {
  for (size_t i = 0; i < Tools.size(); ++i)
    if (auto* b = dynamic_cast<TVPBandTool*>(Tools[i])) b->Normalize();
}

std::vector<float> TVPChart::GetHorCursorPositions() const {
  std::vector<float> out;
  for (size_t i = 0; i < Tools.size(); ++i)
    if (auto* c = dynamic_cast<const TVPHorCursorTool*>(Tools[i])) out.push_back(c->XValue);
  return out;
}

std::vector<float> TVPChart::GetBandPositions() const {
  std::vector<float> out;
  for (size_t i = 0; i < Tools.size(); ++i)
    if (auto* b = dynamic_cast<const TVPBandTool*>(Tools[i])) {
      out.push_back(b->XLeft);
      out.push_back(b->XRight);
    }
  return out;
}

std::vector<std::string> TVPChart::GetBandNames() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < Tools.size(); ++i)
    if (auto* b = dynamic_cast<const TVPBandTool*>(Tools[i])) out.push_back(b->Caption);
  return out;
}

void TVPChart::FreeGraveyard() {
  if (dispatchDepth_ == 0) graveyard_.clear();
}

// ---------------------------------------------------------------- scales

int32_t TVPChart::XScaleBarStrip() const { return xBar_.Visible ? 14 : 0; }
int32_t TVPChart::YScaleBarStrip() const { return yBar_.Visible ? 14 : 0; }

void TVPChart::ClearScale(TVPAxisKind a) {
  (a == axX ? xScale_ : yScale_).reset();
  (a == axX ? static_cast<TVPAxes*>(XAxes.get()) : YAxes.get())->SetLog(false);
  InvalidateAxes();
}

void TVPChart::ClearScales() {
  ClearScale(axX);
  ClearScale(axY);
}

void TVPChart::ScalesChangedExternally() {
  SyncAxisScales();
  InvalidateAxes();
}

void TVPChart::RememberLinear(TVPAxisKind a) {
  const TScale& s = a == axX ? *xScale_ : *yScale_;
  memo_ = {};
  memo_.active = true;
  memo_.axis = a;
  const bool x = a == axX;
  memo_.lo = s.Unscale(x ? MinX : MinY);
  memo_.hi = s.Unscale(x ? MaxX : MaxY);
  memo_.dataLo = s.Unscale(x ? MinXVal() : MinYVal());
  memo_.dataHi = s.Unscale(x ? MaxXVal() : MaxYVal());
  memo_.manLo = s.Unscale(x ? MinXMan : MinYMan);
  memo_.manHi = s.Unscale(x ? MaxXMan : MaxYMan);
  const auto& sup = x ? superX_ : superY_;
  memo_.hasSuper = sup.has_value();
  if (sup) {
    memo_.superLo = s.Unscale(sup->first);
    memo_.superHi = s.Unscale(sup->second);
  }
}

void TVPChart::ApplyLinearMemo() {
  if (!memo_.active) return;
  const TScale& s = memo_.axis == axX ? *xScale_ : *yScale_;
  const float lo = s.Scale(memo_.lo), hi = s.Scale(memo_.hi);
  if (memo_.axis == axX) {
    MinX = lo, MaxX = hi;
    if (superX_ && memo_.hasSuper) superX_ = {s.Scale(memo_.superLo), s.Scale(memo_.superHi)};
  } else {
    MinY = lo, MaxY = hi;
    if (superY_ && memo_.hasSuper) superY_ = {s.Scale(memo_.superLo), s.Scale(memo_.superHi)};
  }
}

void TVPChart::ChangeScaleType(TVPAxisKind a, TScaleType type) {
  auto& s = a == axX ? xScale_ : yScale_;
  if (!s) return;
  RememberLinear(a);
  s->ChangeKind(type);
  ApplyLinearMemo();
  memo_.active = false;
  SyncAxisScales();
  InvalidateAxes();
  DoDrawRepaint();
  ChangedScale = *s;
  ChangedAxis = a;
  if (OnScaleChanged) OnScaleChanged(this, a);
}

std::string TVPChart::ScaleBarHint(TVPAxisKind a) const {
  const auto& s = ScaleOf(a);
  if (!s) return {};
  const TLinearRangeInfo info = s->GetLinearRangeInfo();
  if (!info.Available) return {};
  return std::string(a == axX ? "X" : "Y") + " " + ScaleKindName(s->Kind) + " - " + info.Name + ": " +
         General6(info.Value) + (info.Units.empty() ? "" : " " + info.Units) + "   (" + General6(info.Min) +
         " .. " + General6(info.Max) + ")";
}

// ---------------------------------------------------------------- export

std::string TVPChart::DataCsv() const {
  std::string out;
  for (const auto& s : Series) out += "," + CsvField(s->Caption) + ",";
  out += "\r\n#";
  for (size_t i = 0; i < Series.size(); ++i) out += ",X,Y";
  out += "\r\n";
  int32_t n = 0;
  for (const auto& s : Series) n = std::max(n, s->Count());
  for (int32_t i = 0; i < n; ++i) {
    out += std::to_string(i);
    for (const auto& s : Series) {
      if (i < s->Count())
        out += "," + Scientific(s->fXValues[static_cast<size_t>(i)]) + "," +
               Scientific(s->fYValues[static_cast<size_t>(i)]);
      else
        out += ",,";
    }
    out += "\r\n";
  }
  return out;
}

void TVPChart::ExportCsv(const std::filesystem::path& path) const { WriteFileAtomic(path, DataCsv()); }

}  // namespace quorix
