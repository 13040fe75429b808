// Renders three charts to PNG files through the QPainter canvas: the reporter histogram of a
// generated plate with its fitted peaks, band tools and markers; a density dot plot of 400,000 events with two gated polygons
// (colour map and contour styles); a PCA-like scatter of 96 wells in coloured clusters.
// Usage: chart-demo [output folder]   (default: the current folder)

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <unistd.h>

#include "chart/gui/vp_chart_widget.h"
#include "chart/vp_chart.h"
#include "fitting/band_list.h"
#include "fitting/peak_detection.h"
#include "plate_events/plate_data.h"
#include "plate_events/plate_simulator.h"

using namespace quorix;

namespace {

// The reporter histogram of a generated 96-well plate (all wells together) with the peaks found
// without start values, fitted jointly as normal bands on a base line, one band tool per peak.
void PlateHistogram(const std::filesystem::path& out) {
  const std::filesystem::path plate =
      std::filesystem::temp_directory_path() / ("quorix-chart-demo-" + std::to_string(::getpid()));
  std::filesystem::remove_all(plate);
  TPlateSimOptions options;
  options.Wells = 96;
  options.Seed = 1;
  const std::vector<TSimWell> truth = SimulatePlate(options, plate);
  std::filesystem::path dir = plate;
  std::vector<TWellPoint> excluded;
  TPlateLoadContext context;
  context.DecodedWellsWithoutMap = true;
  std::unique_ptr<Tdata> data = Tdata::LoadPlate(dir, excluded, 0, false, true, {}, context);
  std::filesystem::remove_all(plate);
  if (!data) throw std::runtime_error("the generated plate did not load");
  int reporter = -1;
  for (int p = 0; p < data->GetCaseSize(); ++p)
    if (data->ParName(p).rfind(kSimReporterName, 0) == 0) reporter = p;
  if (reporter < 0) throw std::runtime_error("no reporter parameter");

  // 256 bins over the reporter's 1024 channels.
  const int bins = 256;
  const double step = 1024.0 / bins;
  std::vector<double> x(bins), y(bins, 0.0);
  for (int i = 0; i < bins; ++i) x[static_cast<size_t>(i)] = (i + 0.5) * step;
  for (float v : data->GetLinColumn(static_cast<size_t>(reporter))) {
    const int b = static_cast<int>(v / step);
    if (b >= 0 && b < bins) y[static_cast<size_t>(b)] += 1;
  }

  TGaussList peaks = DetectPeaks(x, y, 3.0, 12);
  peaks.SortByB();
  TBandList bands;
  for (const TGaussPars& p : peaks.Items) {
    const int i = bands.Add(p.A, p.B, p.C);
    const double half = 2.5 * p.GaussSigma();
    bands[i]->Band = {static_cast<float>(p.B - half), static_cast<float>(p.B + half)};
  }
  bands.Base.SetEnabled(true);
  const bool fitted = bands.Fit(x, y);

  TVPChart chart;
  chart.SetTitle(fitted ? "Plate histogram, 96 wells" : "Plate histogram, 96 wells (fit failed)");
  chart.XAxes->Caption = std::string(kSimReporterName) + "/" + kSimReporterStain;
  chart.YAxes->Caption = "Count";
  chart.SetShowGrid(true);
  chart.XMinMan = chart.XMaxMan = true;  // the channels, whatever the broad debris band spans
  chart.MinXMan = 0, chart.MaxXMan = 1024;
  std::vector<float> xf(x.begin(), x.end()), yf(y.begin(), y.end());
  auto* area = chart.NewSeries<TVPAreaSeries>();
  area->Caption = "Histogram";
  area->SetColor(0xFFC0C0C0);
  area->AddXYs(xf, yf);
  std::vector<float> sum(xf.size());
  for (size_t i = 0; i < x.size(); ++i) sum[i] = static_cast<float>(bands.Eval(x[i]));
  for (int b = 0; b < bands.Count(); ++b) {
    auto* s = chart.NewSeries<TVPLineSeries>();
    s->SetColor(0xFF008000);
    s->ShowPoints = false;
    s->Thickness = 1.5f;
    for (size_t i = 0; i < x.size(); ++i) s->AddXY(xf[i], static_cast<float>(bands[b]->Eval(x[i])));
    const double sigma = bands[b]->Sigma(), centre = bands[b]->GetPosition();
    if (centre <= 0 || sigma > 0.2 * centre) continue;  // the debris slope is no peak to gate
    auto* tool = chart.NewTool<TVPBandTool>();
    tool->XLeft = static_cast<float>(centre - 2 * sigma);
    tool->XRight = static_cast<float>(centre + 2 * sigma);
    tool->Caption = "P" + std::to_string(b + 1);
    char stat[32];
    std::snprintf(stat, sizeof stat, "%.1f%%", bands.AreaPercent(b));
    tool->Stat = stat;
    tool->ShowStat = true;
    tool->SetColor(0xFF0000C0);
    tool->SetTopColor(0xFF8080FF);
  }
  auto* total = chart.NewSeries<TVPLineSeries>();
  total->Caption = "Sum";
  total->SetColor(0xFFD00000);
  total->ShowPoints = false;
  total->Thickness = 2.0f;
  total->AddXYs(xf, sum);
  // Markers: the diploid G1 position and the internal standard.
  chart.XAxes->SetMarkers({kSimDiploidG1, kSimStandard});
  SaveChartPng(chart, out / "chart-demo-histogram.png", 900, 500);

  // The same counts on a logarithmic count axis (axis units are decades).
  TVPChart logChart;
  logChart.SetTitle("Plate histogram, log counts");
  logChart.XAxes->Caption = chart.XAxes->Caption;
  logChart.YAxes->Caption = "Count";
  logChart.YAxes->SetLog(true);
  logChart.SetShowGrid(true);
  auto* logLine = logChart.NewSeries<TVPLineSeries>();
  logLine->ShowPoints = false;
  logLine->SetColor(0xFF404040);
  for (size_t i = 0; i < x.size(); ++i) logLine->AddXY(xf[i], static_cast<float>(std::log10(y[i] + 1.0)));
  SaveChartPng(logChart, out / "chart-demo-histogram-log.png", 900, 400);
  std::printf("plate histogram: %d peaks found, fit %s\n", bands.Count(), fitted ? "converged" : "failed");
  (void)truth;
}

void DotPlot(const std::filesystem::path& out, bool contour) {
  constexpr int n = 400000;
  std::mt19937 rng(11);
  std::normal_distribution<double> nd(0, 1);
  std::vector<float> xs(n), ys(n);
  for (int i = 0; i < n; ++i) {
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    double x, y;
    if (u < 0.62) {  // singlets
      x = 420 + 60 * nd(rng);
      y = 380 + 45 * nd(rng) + 0.3 * (x - 420);
    } else if (u < 0.80) {  // doublets
      x = 650 + 70 * nd(rng);
      y = 620 + 60 * nd(rng);
    } else {  // debris
      x = std::abs(120 * nd(rng)) + 20;
      y = std::abs(160 * nd(rng)) + 20;
    }
    xs[static_cast<size_t>(i)] = static_cast<float>(std::clamp(x, 0.0, 1023.0));
    ys[static_cast<size_t>(i)] = static_cast<float>(std::clamp(y, 0.0, 1023.0));
  }
  TVPChart chart;
  chart.SetTitle("SS,FS");
  chart.XAxes->Caption = "SS";
  chart.YAxes->Caption = "FS";
  chart.SetShowGrid(true);
  chart.SetXAutoScale(false);
  chart.SetYAutoScale(false);
  chart.MinX = 0, chart.MaxX = 1023, chart.MinY = 0, chart.MaxY = 1023;
  chart.DensityPlotStyle = contour ? dpsContour : dpsColorMap;
  chart.SetSize(600, 600);
  chart.Draw();
  auto* cells = chart.AddContour({280, 560, 600, 330, 250}, {250, 330, 560, 520, 330}, nullptr, 0xFFFF4030);
  cells->Caption = "Cells";
  cells->Stat = "61.9%";
  cells->ShowStat = true;
  auto* doublets = chart.AddContour({520, 820, 800, 540}, {480, 500, 780, 760}, nullptr, 0xFF2040FF);
  doublets->Caption = "Doublets";
  // Event colours by gate priority in the alpha byte: the first gate wins where both hold.
  std::vector<TColor32> colors(n);
  for (int i = 0; i < n; ++i) {
    const double x = xs[static_cast<size_t>(i)], y = ys[static_cast<size_t>(i)];
    TColor32 c = kUngatedColor;
    if (doublets->IsValueIn(x, y)) c = 0xF02040FF;
    if (cells->IsValueIn(x, y)) c = 0xFFFF4030;
    colors[static_cast<size_t>(i)] = c;
  }
  auto* dens = chart.NewSeries<TVPDensitySeries>();
  dens->SetPoints(xs, ys, colors);
  SaveChartPng(chart, out / (contour ? "chart-demo-contour.png" : "chart-demo-dotplot.png"), 600, 600);
}

void PcaScatter(const std::filesystem::path& out) {
  TVPChart chart;
  chart.SetTitle("PCA");
  chart.XAxes->Caption = "PC1";
  chart.YAxes->Caption = "PC2";
  chart.SetShowGrid(true);
  chart.SetShowLegend(true);
  std::mt19937 rng(3);
  std::normal_distribution<double> nd(0, 1);
  const double cx[] = {-2.5, 1.8, 0.4, 3.1}, cy[] = {0.8, 1.9, -2.2, -0.6};
  const int sizes[] = {40, 28, 18, 10};
  // Manual limits with a margin, so that no marker is cut at the panel's edge.
  chart.XMinMan = chart.XMaxMan = chart.YMinMan = chart.YMaxMan = true;
  chart.MinXMan = -4.5f, chart.MaxXMan = 4.5f, chart.MinYMan = -3.5f, chart.MaxYMan = 3.5f;
  for (int k = 0; k < 4; ++k) {
    auto* s = chart.NewSeries<TVPPointSeries>();
    s->Caption = "Cluster " + std::to_string(k + 1);
    s->SetColor(ChartPaletteColor(k));
    s->PointSize = 7;
    for (int i = 0; i < sizes[k]; ++i)
      s->AddXY(static_cast<float>(cx[k] + 0.45 * nd(rng)), static_cast<float>(cy[k] + 0.45 * nd(rng)));
  }
  SaveChartPng(chart, out / "chart-demo-pca.png", 640, 480);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const std::filesystem::path out = argc > 1 ? argv[1] : ".";
  try {
    std::filesystem::create_directories(out);
    PlateHistogram(out);
    DotPlot(out, false);
    DotPlot(out, true);
    PcaScatter(out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chart-demo: %s\n", e.what());
    return 1;
  }
  std::printf("wrote 5 images to %s\n", out.string().c_str());
  return 0;
}
