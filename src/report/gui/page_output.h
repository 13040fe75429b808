#pragma once
// Where the report's pages go: white images for the preview, the pages of a printer or a PDF file
// drawn through QPainter (text stays text, lines stay lines), the paper of the user's locale, and a
// PDF written whole and renamed into place.

#include <QImage>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/gui/qpainter_canvas.h"
#include "report/table_engine.h"

namespace quorix {

// The preview's pages: images of one size, each filled white when it is started.
class TImagePages : public TPageTarget {
 public:
  TImagePages(int width, int height);
  ~TImagePages() override;
  double PageWidth() const override { return w_; }
  double PageHeight() const override { return h_; }
  TCanvas& FirstPage() override;
  TCanvas& NextPage() override;
  int32_t PageCount() const override { return int32_t(images_.size()); }
  // Ends drawing and hands the pages over.
  std::vector<QImage> Take();

 private:
  int w_, h_;
  std::vector<QImage> images_;
  QPainter painter_;
  std::unique_ptr<TQPainterCanvas> canvas_;
};

// Pages of a printer or PDF writer, drawn through a painter that is already active on it. Pages are
// laid out on `width` x `height` pixels; the painter scales them by `scale` to the device.
class TDevicePages : public TPageTarget {
 public:
  TDevicePages(QPagedPaintDevice& device, QPainter& painter, double width, double height, QPointF scale);
  double PageWidth() const override { return w_; }
  double PageHeight() const override { return h_; }
  TCanvas& FirstPage() override;
  TCanvas& NextPage() override;
  int32_t PageCount() const override { return pages_; }
  // Called with the number of each page as it is started.
  std::function<void(int32_t page)> OnPage;

 private:
  QPagedPaintDevice& device_;
  QPainter& painter_;
  double w_, h_;
  QPointF scale_;
  TQPainterCanvas canvas_;
  int32_t pages_ = 0;
};

// The paper a locale uses: Letter for 216 x 279 mm, A4 for everything else.
QPageSize PaperForSizeMm(int widthMm, int heightMm);
// The paper of the user's locale (LC_PAPER; where it cannot be read, Letter for a US measurement
// system, else A4).
QPageSize DefaultPaperSize();

// Resolution of the PDF files: the highest at which printer pages are laid out.
inline constexpr int kPdfResolution = 600;

// Renders the document on pages of `paper` into a PDF titled `title` and writes it to `file`
// atomically. False with the reason (nothing written) when the document is empty, cannot be drawn
// or the file cannot be written. `pages` receives the page count.
bool WriteDocumentPdf(TPrintDocument& document, const std::filesystem::path& file, const QPageSize& paper,
                      const std::string& title, std::string& error, int32_t* pages = nullptr);

}  // namespace quorix
