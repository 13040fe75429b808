// Renders the plate map of a generated 384-well plate in each of the five cell styles to PNG
// files: the plate is simulated into a temporary folder, loaded silently, its reporter histograms
// built on one binning, the plate's peaks detected and fitted in every well, ploidy levels
// assigned from ranges around the diploid peak, and the map painted through the QPainter canvas.
// Usage: plate-map-demo OUTPUT-FOLDER [wells 96|384] [events per well] [image width]

#include <unistd.h>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "chart/gui/qpainter_canvas.h"
#include "fitting/band_list.h"
#include "fitting/peak_detection.h"
#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "infra/text_utils.h"
#include "plate_events/plate_data.h"
#include "plate_events/plate_simulator.h"
#include "plate_layout/nwell_plate.h"
#include "tool_support.h"

using namespace quorix;

namespace {

constexpr int32_t kBins = 256;
constexpr int32_t kLevels[kPloidyBandCount] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64};

int32_t ReporterIndex(const Tdata& data) {
  const auto& names = data.ParsAsList();
  for (size_t i = 0; i < names.size(); ++i)
    if (ContainsText(names[i], kSimReporterName)) return static_cast<int32_t>(i);
  return 0;
}

// The plate's peaks as band models: each band reaches halfway to its neighbours (at most three
// sigma), so every well fits the same bands with its own heights and positions.
TBandList PlateBands(const Thistogram& plate) {
  TGaussList peaks = DetectPeaks(plate.Xvalue, plate.Yvalue, 5, 6);
  peaks.SortByB();
  TBandList bands;
  for (int i = 0; i < peaks.Count(); ++i) {
    const TGaussPars& p = peaks[i];
    const double s = 3 * p.GaussSigma();
    const double lo = i > 0 ? std::max(p.B - s, (peaks[i - 1].B + p.B) / 2) : p.B - s;
    const double hi = i + 1 < peaks.Count() ? std::min(p.B + s, (peaks[i + 1].B + p.B) / 2) : p.B + s;
    const int k = bands.Add(p.A, p.B, p.C);
    bands[k]->B0 = p.B;
    bands[k]->Band = {static_cast<float>(lo), static_cast<float>(hi)};
    bands[k]->Name = "P" + std::to_string(i + 1);
  }
  return bands;
}

// Ranges around the simulator's diploid G1 peak, 20 % wide, in the reporter's display units.
TPloidyRanges Ranges(const Tdata& data, int32_t reporter) {
  TPloidyRanges r;
  const double h = kSimDiploidG1 / 2, p = 0.2;
  for (size_t i = 0; i < kPloidyBandCount; ++i) {
    const double c = kLevels[i] * h;
    r[i] = {i == 0 ? (1 - p) * c : r[i - 1].x2, c, (1 + p) * c, kLevels[i]};
  }
  for (auto& b : r) {
    b.x1 = data.LogValue(reporter, b.x1);
    b.c = data.LogValue(reporter, b.c);
    b.x2 = data.LogValue(reporter, b.x2);
  }
  return r;
}

void SavePng(const QImage& img, const std::filesystem::path& file) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  if (!img.save(&buf, "PNG")) throw std::runtime_error("Cannot encode " + file.string());
  WriteFileAtomic(file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

int Run(const std::filesystem::path& out, int32_t wells, int32_t events, int width) {
  tools::ScratchFolder scratch("plate-map-demo");
  TPlateSimOptions options;
  options.Wells = wells;
  options.Events = events;
  options.Seed = 384;
  const auto truth = SimulatePlate(options, scratch.path);

  std::filesystem::path dir = scratch.path;
  std::vector<TWellPoint> excluded;
  TPlateLoadContext ctx;
  ctx.DecodedWellsWithoutMap = true;
  const auto data = Tdata::LoadPlate(dir, excluded, 0, false, true, {}, ctx);
  if (!data) throw std::runtime_error("The generated plate did not load");
  const int32_t reporter = ReporterIndex(*data);

  TConTable legend;
  TNWellPlate plate(nullptr, &legend);
  plate.SetPlateType(data->PlateType());
  for (const auto& w : truth)
    plate.SetConcentration(w.Col, w.Row, w.State == wsEmpty ? "" : "C" + std::to_string(w.Ploidy));
  const auto plateHisto = plate.BuildHistograms(data->data, data->Wells, reporter, kBins);
  if (!plateHisto) throw std::runtime_error("The plate has no reporter values");
  const TBandList bands = PlateBands(*plateHisto);
  std::printf("%d wells, reporter %s, %d plate peaks\n", data->NonEmptyWellCount,
              data->ParName(reporter).c_str(), bands.Count());

  int32_t failedFits = 0;
  for (TWell* w : plate.EnumerateWells()) {
    if (!w->GetHisto() || w->GetHisto()->Total < 100) continue;
    w->Gauss = bands;
    // Bands this well has (almost) nothing in count as below its noise level and stay out of the
    // fit, as the band gates leave them out.
    const Thistogram& h = *w->GetHisto();
    for (const auto& b : w->Gauss) b->Below = h.IntervalCount(b->Band.Left, b->Band.Right) < 0.01 * h.Total;
    if (!w->Gauss.Fit(w->GetHisto()->Xvalue, w->GetHisto()->Yvalue)) {
      ++failedFits;
      std::fprintf(stderr, "fit %s: %s\n", TPlateGrid::WellName(w->Col, w->Row).c_str(),
                   w->Gauss.LastMinimi().LastError.c_str());
    }
    w->CalcGauss();
    w->Add(w->YValues);
  }
  plate.ApplyRanges(Ranges(*data, reporter), 0.05);
  int32_t samples = 0, agree = 0;
  for (const auto& w : truth) {
    if (w.State != wsSample) continue;
    ++samples;
    agree += plate.Well(w.Row, w.Col)->PloidyNumber == w.Ploidy;
  }
  std::printf("ploidy level as simulated in %d of %d sample wells\n", agree, samples);

  // Ploidy colours; a few marks to show them: standards, a disabled well, a selection.
  for (TWell* w : plate.EnumerateWells()) {
    if (!w->GetHisto() || w->GetHisto()->Total == 0) continue;
    const auto* level = std::find(std::begin(kLevels), std::end(kLevels), w->PloidyNumber);
    w->SetCluster(level == std::end(kLevels) ? -1 : int32_t(level - std::begin(kLevels)) + 1);
    w->Caption = w->PloidyNumber > 0 ? std::to_string(w->PloidyNumber) : "";
  }
  plate.Well(0, 0)->Standard = true;
  plate.Well(0, 0)->WellType = {wtInternalStandard};
  plate.Well(0, plate.ColCount() / 2)->Standard = true;
  plate.Well(2, 3)->SetAdminEnabled(false);
  plate.SelectRectangle({5, 5}, {6, 8});

  const std::pair<TCellType, const char*> styles[] = {{ctCircle, "circle"},
                                                      {ctHorizontal, "horizontal"},
                                                      {ctVertical, "vertical"},
                                                      {ctPolar, "polar"},
                                                      {ctPolarInverted, "polar-inverted"}};
  std::filesystem::create_directories(out);
  for (const auto& [type, name] : styles) {
    plate.SetCellType(type);
    plate.SetShowText(type == ctCircle);
    QImage img(width, width * 41 / 60, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
      QPainter painter(&img);
      TQPainterCanvas canvas(&painter, img.width(), img.height());
      plate.Paint(canvas);
    }
    const auto file = out / (std::string("plate-map-") + name + ".png");
    SavePng(img, file);
    std::printf("%s\n", file.string().c_str());
  }
  for (const auto& line : TErrorList::TakeAll()) std::fprintf(stderr, "%s\n", line.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: plate-map-demo OUTPUT-FOLDER [wells 96|384] [events per well] [image width]\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  try {
    return Run(argv[1], argc > 2 ? std::atoi(argv[2]) : 384, argc > 3 ? std::atoi(argv[3]) : 5000,
               argc > 4 ? std::clamp(std::atoi(argv[4]), 100, 8000) : 1200);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plate-map-demo: %s\n", e.what());
    return 1;
  }
}
