// Plate map costs on a 384-well plate whose wells hold 256-bin histograms and fitted curves:
// painting in each style on a canvas that only counts the calls (the core's layout and geometry,
// without a painter), and the plate stream written and read back.

#include <benchmark/benchmark.h>

#include <cmath>

#include "infra/binary_stream.h"
#include "plate_layout/nwell_plate.h"

namespace {

using namespace quorix;

// Stands in for a painter: pen, brush, font, clip and save calls are dropped, while each drawing
// call adds one to `calls`, and polylines and polygons add their point count. The fixed 1200 by
// 820 size gives the layout something to work with.
class TCountingCanvas : public TCanvas {
 public:
  double Width() const override { return 1200; }
  double Height() const override { return 820; }
  void SetPen(const TPen&) override {}
  void SetBrush(const TBrush&) override {}
  void SetFont(const TFontSpec&) override {}
  void SetAntialias(bool) override {}
  void Line(double, double, double, double) override { ++calls; }
  void Polyline(const std::vector<TPointF>& p) override { calls += int64_t(p.size()); }
  void Polygon(const std::vector<TPointF>& p) override { calls += int64_t(p.size()); }
  void Rectangle(const TRectF&) override { ++calls; }
  void FillRect(const TRectF&, TColor32) override { ++calls; }
  void Ellipse(const TRectF&) override { ++calls; }
  void Text(double, double, std::string_view, int) override { ++calls; }
  // Text is measured at 7 wide per character and 14 high so layout can still place labels; for
  // example, "A12" measures 21 by 14.
  TSizeF TextExtent(std::string_view s) override { return {7.0 * double(s.size()), 14}; }
  void DrawImage(const TRectF&, const TColor32*, int, int) override { ++calls; }
  void SetClip(const TRectF&) override {}
  void ResetClip() override {}
  void Save() override {}
  void Restore() override {}
  int64_t calls = 0;
};

// Each well gets a histogram of 256 bins over 0 to 1024 with two peaks, the first at 60 + 8·Col
// and the second at twice that; for Col 3, they sit at 84 and 168. The well's Gauss model gets the
// same two components, and the cluster is Row % 5.
std::unique_ptr<TNWellPlate> FilledPlate() {
  auto plate = std::make_unique<TNWellPlate>();
  plate->SetPlateType(pt384);
  for (TWell* w : plate->EnumerateWells()) {
    auto h = std::make_unique<Thistogram>();
    h->CreateXScale(0, 1024, 256);
    const double g1 = 60 + w->Col * 8;
    for (size_t i = 0; i < 256; ++i) {
      const double x = h->Xvalue[i];
      h->Yvalue[i] = std::round(400 * std::exp(-std::pow((x - g1) / 8, 2)) +
                                80 * std::exp(-std::pow((x - 2 * g1) / 11, 2)));
    }
    h->GetStats();
    w->Add(std::move(h));
    w->Gauss.Add(400, g1, 8);
    w->Gauss.Add(80, 2 * g1, 11);
    w->CalcGauss();
    w->Add(w->YValues);
    w->SetCluster(w->Row % 5);
  }
  return plate;
}

void BM_PaintStyle(benchmark::State& state) {
  auto plate = FilledPlate();
  // DenseRange runs this once for every style value from ctCircle through ctPolarInverted.
  plate->SetCellType(static_cast<TCellType>(state.range(0)));
  TCountingCanvas canvas;
  for (auto _ : state) {
    plate->Paint(canvas);
    benchmark::DoNotOptimize(canvas.calls);
  }
  // `calls` adds up over every iteration, so dividing by the iteration count gives the calls of
  // one paint.
  state.counters["calls/paint"] = double(canvas.calls) / double(state.iterations());
}
BENCHMARK(BM_PaintStyle)->DenseRange(ctCircle, ctPolarInverted)->Unit(benchmark::kMillisecond);

void BM_PlateStreamRoundTrip(benchmark::State& state) {
  auto plate = FilledPlate();
  // The same target plate is loaded into again on each iteration.
  auto back = std::make_unique<TNWellPlate>();
  for (auto _ : state) {
    TByteWriter w;
    plate->SaveToStream(w);
    TByteReader r(w.Bytes());
    back->LoadFromStream(r);
    state.counters["bytes"] = double(w.Size());
  }
}
BENCHMARK(BM_PlateStreamRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
