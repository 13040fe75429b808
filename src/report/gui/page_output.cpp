/*
 * Two page sinks for report rendering, plus paper and PDF helpers. TImagePages draws each page
 * into its own white QImage through a painter it owns, and ends that painter before it switches
 * images. TDevicePages draws through a painter the caller has already begun on a printer or PDF
 * writer. It resets the painter's scale and calls OnPage at the start of each page.
 * WriteDocumentPdf renders into a memory buffer through TDevicePages and writes the file only
 * after rendering has finished, so a failed render leaves the file untouched.
 */
#include "report/gui/page_output.h"

#include <langinfo.h>
#include <locale.h>

#include <QBuffer>
#include <QLocale>
#include <QPdfWriter>

#include "infra/atomic_file.h"

namespace quorix {

// --- TImagePages ------------------------------------------------------------------------------

TImagePages::TImagePages(int width, int height) : w_(std::max(width, 1)), h_(std::max(height, 1)) {}

// A page still being drawn is ended before the images and the painter are destroyed.
TImagePages::~TImagePages() {
  if (painter_.isActive()) painter_.end();
}

TCanvas& TImagePages::FirstPage() {
  // The painter still points into images_, so it must end before clear() destroys that image.
  if (painter_.isActive()) painter_.end();
  images_.clear();
  return NextPage();
}

TCanvas& TImagePages::NextPage() {
  // Ending first is required because emplace_back may reallocate images_ and move the image the
  // painter is drawing on.
  if (painter_.isActive()) painter_.end();
  images_.emplace_back(w_, h_, QImage::Format_RGB32);
  QImage& page = images_.back();
  page.fill(Qt::white);
  painter_.begin(&page);
  painter_.setRenderHint(QPainter::Antialiasing, true);
  // The canvas is made once, on the first page, and reused after that. QPainter::begin resets the
  // painter's settings, so Reapply runs on every new page.
  if (!canvas_) canvas_ = std::make_unique<TQPainterCanvas>(&painter_, w_, h_, page.logicalDpiY());
  canvas_->Reapply();
  return *canvas_;
}

std::vector<QImage> TImagePages::Take() {
  if (painter_.isActive()) painter_.end();
  return std::move(images_);
}

// --- TDevicePages -----------------------------------------------------------------------------

TDevicePages::TDevicePages(QPagedPaintDevice& device, QPainter& painter, double width, double height,
                           QPointF scale)
    : device_(device),
      painter_(painter),
      w_(width),
      h_(height),
      scale_(scale),
      canvas_(&painter, width, height, device.logicalDpiY()) {}

TCanvas& TDevicePages::FirstPage() {
  // The device's first page is already open once the painter has begun, so only later pages call
  // newPage.
  pages_ = 1;
  // The transform is reset before scaling so the scales don't multiply across pages: with a scale
  // of 2, page two would otherwise draw at 4.
  painter_.resetTransform();
  painter_.scale(scale_.x(), scale_.y());
  canvas_.Reapply();
  if (OnPage) OnPage(pages_);
  return canvas_;
}

TCanvas& TDevicePages::NextPage() {
  device_.newPage();
  ++pages_;
  painter_.resetTransform();
  painter_.scale(scale_.x(), scale_.y());
  canvas_.Reapply();
  if (OnPage) OnPage(pages_);
  return canvas_;
}

// --- Paper ------------------------------------------------------------------------------------

QPageSize PaperForSizeMm(int widthMm, int heightMm) {
  // Only an exact 216 x 279 gives Letter; 215 x 279 or 210 x 297 give A4.
  return QPageSize(widthMm == 216 && heightMm == 279 ? QPageSize::Letter : QPageSize::A4);
}

QPageSize DefaultPaperSize() {
  // The paper category of the environment's locale, read without changing the program's locale.
  if (locale_t loc = newlocale(LC_PAPER_MASK, "", locale_t(nullptr))) {
    // For the paper items the library returns the millimetre count in place of a string pointer,
    // so the union reads those bits back as a number.
    union {
      char* string;
      unsigned int word;
    } h{}, w{};
    h.string = nl_langinfo_l(_NL_PAPER_HEIGHT, loc);
    w.string = nl_langinfo_l(_NL_PAPER_WIDTH, loc);
    // Both values already sit in the unions, so the locale can be freed before they are used.
    freelocale(loc);
    // A zero in either dimension counts as unreadable and falls through to the measurement-system
    // guess.
    if (w.word > 0 && h.word > 0) return PaperForSizeMm(int(w.word), int(h.word));
  }
  return QPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                      : QPageSize::A4);
}

// --- PDF --------------------------------------------------------------------------------------

bool WriteDocumentPdf(TPrintDocument& document, const std::filesystem::path& file, const QPageSize& paper,
                      const std::string& title, std::string& error, int32_t* pages) {
  // An empty document is refused before any buffer or writer is made.
  if (document.IsEmpty()) {
    error = "there is nothing to print";
    return false;
  }
  QByteArray bytes;
  int32_t count = 0;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 600 dpi, width() and height() are in device pixels: an A4 page is about 4961 x 7016. With
    // a scale of 1, layout pixels are device pixels.
    writer.setResolution(kPdfResolution);
    writer.setPageSize(paper);
    // Zero margins let the layout use the whole page area.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QString::fromStdString(title));
    writer.setCreator("Quorix");
    QPainter painter;
    if (!painter.begin(&writer)) {
      error = "the PDF could not be started";
      return false;
    }
    TDevicePages target(writer, painter, writer.width(), writer.height(), QPointF(1, 1));
    document.Render(target, {double(kPdfResolution), double(kPdfResolution)});
    // Read before painter.end(); when end fails, the count is discarded with the rest.
    count = target.PageCount();
    if (!painter.end()) {
      error = "the PDF could not be finished";
      return false;
    }
  }
  try {
    // WriteFileAtomic reports failure by throwing; the exception's text becomes `error`.
    WriteFileAtomic(file, std::string_view(bytes.constData(), size_t(bytes.size())));
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  // `pages` is set only on success.
  if (pages) *pages = count;
  return true;
}

}  // namespace quorix
