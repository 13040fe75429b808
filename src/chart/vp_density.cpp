#include "chart/vp_density.h"

#include <algorithm>
#include <cmath>

#include "chart/vp_bitmap.h"
#include "chart/vp_chart.h"
#include "scales/color_scale.h"

namespace quorix {

void TVPMapData::Clear() {
  Map.clear();
  Colors.clear();
  Rows = Cols = 0;
  IgnoreCount = 0;
}

void TVPMapData::Swap() {
  std::swap(minx, miny);
  std::swap(maxx, maxy);
  std::swap(cminx, cminy);
  std::swap(cmaxx, cmaxy);
  std::swap(scalex, scaley);
}

TVPDensitySeries::TVPDensitySeries(TVPChart* chart, bool IgnoreColors, bool UseGrayScale_)
    : TVPSeries(chart), IgnoreColor(IgnoreColors), UseGrayScale(UseGrayScale_) {
  FColor = 0xFFFF0000;
}

void TVPDensitySeries::SetPoints(const std::vector<float>& x, const std::vector<float>& y,
                                 const std::vector<TColor32>& colors) {
  Clear();
  AddXYs(x, y);
  fColors = colors;
  fColors.resize(std::min(fColors.size(), static_cast<size_t>(FCount)));
}

void TVPDensitySeries::SetPoints(std::vector<float>&& x, std::vector<float>&& y,
                                 std::vector<TColor32>&& colors) {
  Clear();
  const size_t n = std::min(x.size(), y.size());
  x.resize(n);
  y.resize(n);
  for (size_t i = 0; i < n; ++i) Extend(x[i], y[i]);
  fXValues = std::move(x);
  fYValues = std::move(y);
  FCount = static_cast<int32_t>(n);
  fColors = std::move(colors);
  fColors.resize(std::min(fColors.size(), n));
}

void TVPDensitySeries::Swap() {
  std::swap(fXValues, fYValues);
  std::swap(MinXVal, MinYVal);
  std::swap(MaxXVal, MaxYVal);
  MapInfo.Swap();
}

void TVPDensitySeries::Bin(int32_t w, int32_t h) {
  TVPMapData& m = MapInfo;
  m.Clear();
  if (FCount == 0 || w <= 0 || h <= 0) return;
  double x0 = fChart->MinX, x1 = fChart->MaxX, y0 = fChart->MinY, y1 = fChart->MaxY;
  if (x1 - x0 == 0 || y1 - y0 == 0) {
    x0 = m.minx, x1 = m.maxx, y0 = m.miny, y1 = m.maxy;
  }
  if (!(x1 - x0 != 0) || !(y1 - y0 != 0) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) return;
  const size_t cells = static_cast<size_t>(w) * static_cast<size_t>(h);
  m.Rows = h;
  m.Cols = w;
  m.Map.assign(cells, 0);
  const bool colours = !fColors.empty();
  // Without event colours every point counts as ungated.
  m.Colors.assign(cells, colours ? 0u : kUngatedColor);
  m.cminx = static_cast<float>(x0), m.cmaxx = static_cast<float>(x1);
  m.cminy = static_cast<float>(y0), m.cmaxy = static_cast<float>(y1);
  m.scalex = static_cast<float>((w - 1) / (x1 - x0));
  m.scaley = static_cast<float>((h - 1) / (y1 - y0));
  const double sx = m.scalex, sy = m.scaley;
  const int32_t half = PointSize > 1 ? PointSize / 2 : 0;
  const size_t ncol = fColors.size();
  int32_t* map = m.Map.data();
  TColor32* cmap = m.Colors.data();
  for (int32_t i = 0; i < FCount; ++i) {
    const double cf = std::nearbyint(sx * (fXValues[static_cast<size_t>(i)] - x0));
    const double rf = std::nearbyint(sy * (fYValues[static_cast<size_t>(i)] - y0));
    if (!(cf >= 0 && cf <= w - 1 && rf >= 0 && rf <= h - 1)) continue;
    const int32_t c = static_cast<int32_t>(cf), r = static_cast<int32_t>(rf);
    const bool hasColour = static_cast<size_t>(i) < ncol;
    const TColor32 col = hasColour ? fColors[static_cast<size_t>(i)] : kUngatedColor;
    if (hasColour && (AlphaOf(col) == 0xBE || col < 0xC1000000u)) ++m.IgnoreCount;
    const int32_t r0 = std::max(0, r - half), r1 = std::min(h - 1, r + half);
    const int32_t c0 = std::max(0, c - half), c1 = std::min(w - 1, c + half);
    for (int32_t rr = r0; rr <= r1; ++rr) {
      const size_t row = static_cast<size_t>(rr) * static_cast<size_t>(w);
      for (int32_t cc = c0; cc <= c1; ++cc) {
        const size_t k = row + static_cast<size_t>(cc);
        ++map[k];
        if (!hasColour) continue;
        const TColor32 stored = cmap[k];
        if (stored < col || (col == 0 && AlphaOf(stored) == 0xBE)) cmap[k] = col;
      }
    }
  }
  if (Equalized) Equalize();
}

// Non-zero counts spread over 1148 levels by their cumulative frequency over cells.
void TVPDensitySeries::Equalize() {
  std::vector<int32_t> counts;
  for (int32_t v : MapInfo.Map)
    if (v != 0) counts.push_back(v);
  if (counts.empty()) return;
  std::sort(counts.begin(), counts.end());
  std::vector<int32_t> values;
  std::vector<int64_t> cum;
  for (size_t i = 0; i < counts.size(); ++i) {
    if (values.empty() || counts[i] != values.back()) {
      values.push_back(counts[i]);
      cum.push_back(cum.empty() ? 0 : cum.back());
    }
    ++cum.back();
  }
  const double F = static_cast<double>(cum.front()), T = static_cast<double>(cum.back());
  for (int32_t& v : MapInfo.Map) {
    if (v == 0) continue;
    if (values.size() == 1) {
      v = 1148;
      continue;
    }
    const size_t k = static_cast<size_t>(std::lower_bound(values.begin(), values.end(), v) - values.begin());
    const double e = std::nearbyint((static_cast<double>(cum[k]) - F) * 1147 / (T - F));
    v = static_cast<int32_t>(std::clamp(e, 0.0, 1147.0)) + 1;
  }
}

void TVPDensitySeries::PaintColorMap(TColor32* pixels, int32_t w, int32_t h) {
  const TVPMapData& m = MapInfo;
  if (m.Empty() || m.Rows != h || m.Cols != w) return;
  int32_t lo = 0, hi = 0;
  bool any = false;
  for (int32_t v : m.Map)
    if (v != 0) {
      if (!any || v < lo) lo = v;
      if (!any || v > hi) hi = v;
      any = true;
    }
  if (hi < lo) lo = hi;
  const double span = hi - lo == 0 ? 1.0 : static_cast<double>(hi) - lo;
  quorix::TGammaScale density, grey;
  density.SetShape(cstSshape);
  density.SetGamma(1);
  density.SetMinMax(lo, hi);
  grey.SetMinMaxColors(0xFFD0D0D0, 0xFFE0E0E0);
  grey.SetShape(cstSshape);
  grey.SetGamma(1);
  grey.SetMinMax(lo, hi);
  chart::TGammaScale& table = fChart->ColorTable;
  table.SetMinMax(lo, hi);
  // Gate colours are shaded from 90 % at the smallest count to 100 % at the largest.
  auto shade = [&](int32_t n) {
    const double f = (0.1 / std::log(2.0)) * std::log((n - lo) / span + 1);
    return 0.9 + std::clamp(f, 0.0, 0.1);
  };
  std::vector<double> shadeTable;
  if (static_cast<int64_t>(hi) - lo < (1 << 16))
    for (int32_t n = lo; n <= hi; ++n) shadeTable.push_back(shade(n));
  auto scaleRgb = [](TColor32 c, double f) {
    auto ch = [f](uint8_t v) { return static_cast<uint8_t>(std::clamp(std::nearbyint(v * f), 0.0, 255.0)); };
    return ArgbColor(AlphaOf(c), ch(RedOf(c)), ch(GreenOf(c)), ch(BlueOf(c)));
  };
  for (int32_t i = 0; i < h; ++i) {
    TColor32* row = pixels + static_cast<size_t>(h - 1 - i) * static_cast<size_t>(w);
    const size_t base = static_cast<size_t>(i) * static_cast<size_t>(w);
    for (int32_t k = 0; k < w; ++k) {
      const int32_t n = m.Map[base + static_cast<size_t>(k)];
      if (n == 0) continue;
      TColor32 px;
      if (IgnoreColor) {
        px = UseGrayScale ? grey.GetColor(n) : table.GetColor(n);
      } else {
        const TColor32 c = m.Colors[base + static_cast<size_t>(k)];
        if (c > 0xBFFFFFFFu) {
          const double f = shadeTable.empty() ? shade(n) : shadeTable[static_cast<size_t>(n - lo)];
          px = scaleRgb(c, f);
        } else if ((c & 0xBF000000u) == 0xBF000000u) {
          px = density.GetColor(n);
        } else {
          px = grey.GetColor(n);
        }
      }
      row[k] = px;
    }
  }
  for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i)
    pixels[i] |= 0xFF000000u;
}

std::vector<double> ContourLevelValues(double m, int levels) {
  const int L = std::max(levels, 1);
  std::vector<double> out;
  for (int l = 0; l < L; ++l) out.push_back(m * (l + 1) / (L + 1));
  return out;
}

std::vector<TContourSegment> ContourSegments(const std::vector<double>& grid, int cols, int rows,
                                             const std::vector<double>& xs, const std::vector<double>& ys,
                                             double level) {
  std::vector<TContourSegment> out;
  struct P {
    double x, y, v;
  };
  auto cross = [&](const P& a, const P& b, TPointF& at) {
    const bool sa = a.v > level, sb = b.v > level;
    if (sa == sb) return false;
    const double t = (level - a.v) / (b.v - a.v);
    at = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    return true;
  };
  for (int j = 0; j + 1 < rows; ++j) {
    for (int k = 0; k + 1 < cols; ++k) {
      const P c0{xs[k], ys[j], grid[static_cast<size_t>(j) * cols + k]};
      const P c1{xs[k + 1], ys[j], grid[static_cast<size_t>(j) * cols + k + 1]};
      const P c2{xs[k + 1], ys[j + 1], grid[static_cast<size_t>(j + 1) * cols + k + 1]};
      const P c3{xs[k], ys[j + 1], grid[static_cast<size_t>(j + 1) * cols + k]};
      const double lo = std::min({c0.v, c1.v, c2.v, c3.v}), hi = std::max({c0.v, c1.v, c2.v, c3.v});
      if (level < lo || level >= hi) continue;
      const P m{(c0.x + c1.x) / 2, (c0.y + c3.y) / 2, (c0.v + c1.v + c2.v + c3.v) / 4};
      const P corners[5] = {c0, c1, c2, c3, c0};
      for (int t = 0; t < 4; ++t) {
        const P& a = corners[t];
        const P& b = corners[t + 1];
        TPointF pts[3];
        int n = 0;
        if (cross(a, b, pts[n])) ++n;
        if (cross(b, m, pts[n])) ++n;
        if (n < 2 && cross(m, a, pts[n])) ++n;
        if (n == 2) out.push_back({pts[0], pts[1]});
      }
    }
  }
  return out;
}

void TVPDensitySeries::PaintContours(TCanvas& canvas, int32_t w, int32_t h) {
  const TVPMapData& m = MapInfo;
  if (m.Empty() || m.Rows != h || m.Cols != w) return;
  const TVPChart& c = *fChart;
  const int L = std::max(c.ContourLevels, 1);
  int b = std::max(c.ContourSmoothing, 1);
  while (b < std::min(w, h) / 4.0 && static_cast<int64_t>(w / b) * (h / b) > 60000) ++b;
  const int gc = std::max(w / b, 2), gr = std::max(h / b, 2);
  std::vector<double> grid(static_cast<size_t>(gc) * gr, 0.0);
  for (int j = 0; j < gr; ++j)
    for (int k = 0; k < gc; ++k) {
      double sum = 0;
      int n = 0;
      for (int r = j * b; r < std::min(h, (j + 1) * b); ++r)
        for (int q = k * b; q < std::min(w, (k + 1) * b); ++q, ++n) sum += m.Count(r, q);
      if (n > 0) grid[static_cast<size_t>(j) * gc + k] = sum / n;
    }
  const int radius = b == 1 ? c.ContourSmoothing : 1;
  if (radius >= 1) {
    // Separable moving average, rows then columns, windows clipped to the grid.
    std::vector<double> tmp(grid.size());
    for (int j = 0; j < gr; ++j)
      for (int k = 0; k < gc; ++k) {
        double s = 0;
        int n = 0;
        for (int q = std::max(0, k - radius); q <= std::min(gc - 1, k + radius); ++q, ++n)
          s += grid[static_cast<size_t>(j) * gc + q];
        tmp[static_cast<size_t>(j) * gc + k] = s / n;
      }
    for (int j = 0; j < gr; ++j)
      for (int k = 0; k < gc; ++k) {
        double s = 0;
        int n = 0;
        for (int r = std::max(0, j - radius); r <= std::min(gr - 1, j + radius); ++r, ++n)
          s += tmp[static_cast<size_t>(r) * gc + k];
        grid[static_cast<size_t>(j) * gc + k] = s / n;
      }
  }
  const double mx = *std::max_element(grid.begin(), grid.end());
  if (!(mx > 0)) return;
  std::vector<double> xs(static_cast<size_t>(gc)), ys(static_cast<size_t>(gr));
  for (int k = 0; k < gc; ++k) xs[static_cast<size_t>(k)] = k * b + (b - 1) / 2.0;
  for (int j = 0; j < gr; ++j) ys[static_cast<size_t>(j)] = (h - 1) - (j * b + (b - 1) / 2.0);
  quorix::TGammaScale greyRamp;
  if (UseGrayScale) {
    const TColor32 back = c.GetBackColor();
    const bool light = (0.2126 * RedOf(back) + 0.7152 * GreenOf(back) + 0.0722 * BlueOf(back)) / 255 > 0.5;
    if (light)
      greyRamp.SetMinMaxColors(0xFFA8A8A8, 0xFF404040);
    else
      greyRamp.SetMinMaxColors(0xFF686868, 0xFFD8D8D8);
    greyRamp.SetShape(cstSshape);
    greyRamp.SetGamma(1);
    greyRamp.SetMinMax(0, mx);
  }
  chart::TGammaScale& table = fChart->ColorTable;
  table.SetMinMax(0, mx);
  canvas.Save();
  canvas.SetAntialias(true);
  canvas.SetBrush({0, true});
  for (double level : ContourLevelValues(mx, L)) {
    const auto segs = ContourSegments(grid, gc, gr, xs, ys, level);
    if (segs.empty()) continue;
    const TColor32 col = (UseGrayScale ? greyRamp.GetColor(level) : table.GetColor(level)) | 0xFF000000u;
    canvas.SetPen({col, c.ContourThickness});
    std::vector<TPointF> path;
    auto flush = [&] {
      if (path.size() >= 2) canvas.Polyline(path);
      path.clear();
    };
    for (const auto& s : segs) {
      const TPointF a{s.a.x + 0.5, s.a.y + 0.5}, bb{s.b.x + 0.5, s.b.y + 0.5};
      if (path.empty() || !(path.back() == a)) {
        flush();
        path.push_back(a);
      }
      path.push_back(bb);
    }
    flush();
  }
  canvas.Restore();
}

void TVPDensitySeries::PaintLayer(TVPBitmap& layer) {
  const int32_t w = layer.Width(), h = layer.Height();
  Bin(w, h);
  if (MapInfo.Empty()) return;
  if (fChart->DensityPlotStyle == dpsContour)
    PaintContours(layer.Canvas(), w, h);
  else
    PaintColorMap(layer.Pixels(), w, h);
}

}  // namespace quorix
