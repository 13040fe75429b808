/*
 * The print preview widget. The constructor builds the layout, connects the controls and ends with
 * Reset, which fills the printer box. A printer or resolution change runs FitPage, which sizes the
 * page view from the page's pixels and resolution and stores PageDims and mapdpi in flow_.
 * PrintTables(true) then renders images at the view's size into pages_, and ShowPage hands one of
 * them to TPageView. Printing and PDF output render the same Document(): other_ when set, else
 * flow_. Both save flow_'s mapdpi and PageDims beforehand and restore them afterwards.
 */
#include "report/gui/print_preview.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

#include "chart/gui/qpainter_canvas.h"
#include "infra/gui/window_placement.h"
#include "report/gui/page_output.h"
#include "report/hybrid_report.h"
#include "report/wells_grid_print.h"

namespace quorix {

namespace {

// Runs `f` whenever the watched widget is resized.
class TResizeWatch : public QObject {
 public:
  // Parented to the watched widget, the watcher is deleted along with it.
  TResizeWatch(QWidget* watched, std::function<void()> f) : QObject(watched), f_(std::move(f)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) f_();
    // Returning false lets the resize still reach the widget.
    return false;
  }

 private:
  std::function<void()> f_;
};

// 600 by 600 dpi gives "600x600", the text FillResolutionBox later looks up again.
QString ResolutionText(const TPrinterResolution& r) { return QString("%1x%2").arg(r.dx).arg(r.dy); }

}  // namespace

// With no page, only the white fill shows. Otherwise the image is stretched over the whole view,
// which FitPage sized to the page's proportions.
void TPageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (page) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(rect(), *page);
  }
}

TPrintPreview::TPrintPreview(QWidget* parent, std::unique_ptr<TPrinterServices> printers)
    : QWidget(parent), printers_(std::move(printers)), title_(kReportTitle) {
  setWindowTitle("Print Preview");
  // The grey panel surrounds the page view. The view is a child of the panel and is placed by
  // FitPage, not by a layout.
  panel_ = new QWidget(this);
  panel_->setMinimumSize(200, 200);
  panel_->setAutoFillBackground(true);
  QPalette pal = panel_->palette();
  pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  panel_->setPalette(pal);
  view_ = new TPageView(panel_);

  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel("Printer"));
  printerBox_ = new QComboBox;
  side->addWidget(printerBox_);
  settingsButton_ = new QPushButton("Printer Settings");
  side->addWidget(settingsButton_);
  side->addWidget(new QLabel("Printer Resolution (DPI)"));
  resolutionBox_ = new QComboBox;
  side->addWidget(resolutionBox_);
  side->addWidget(new QLabel("Page Number"));
  pageNumber_ = new QSpinBox;
  pageNumber_->setMinimum(1);
  pageNumber_->setMaximum(1);
  // The spin box starts at 1..1; PrintTables raises the maximum once pages exist.
  pageNumber_->setValue(1);
  side->addWidget(pageNumber_);
  progress_ = new QProgressBar;
  progress_->setOrientation(Qt::Vertical);
  progress_->setTextVisible(false);
  side->addWidget(progress_, 1, Qt::AlignHCenter);
  printButton_ = new QPushButton("Print");
  side->addWidget(printButton_);
  pdfButton_ = new QPushButton("Save as PDF");
  side->addWidget(pdfButton_);
  auto* closeButton = new QPushButton("Close");
  side->addWidget(closeButton);
  // Names for the context help and the window tests, hints for the mouse.
  setObjectName("PrintPreview");
  auto name = [](QWidget* w, const char* object, const char* caption, const char* hint) {
    w->setObjectName(object);
    w->setAccessibleName(caption);
    w->setToolTip(hint);
  };
  name(printerBox_, "PrinterBox", "Printer", "The printer the pages go to");
  name(settingsButton_, "PrinterSettings", "Printer Settings", "Paper, orientation and margins of the printer");
  name(resolutionBox_, "ResolutionBox", "Printer Resolution (DPI)",
       "Dots per inch the pages are laid out at (600 at most)");
  name(pageNumber_, "PageNumber", "Page Number", "The page shown (PgUp, PgDown)");
  name(printButton_, "PrintButton", "Print", "Print every page on the chosen printer");
  name(pdfButton_, "PdfButton", "Save as PDF", "Write every page into a PDF file");
  name(closeButton, "CloseButton", "Close", "Close the preview (Escape)");
  name(view_, "PageView", "Page", "The page as it will be printed");
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  auto* nextPage = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
  // The spin box clamps stepUp and stepDown to its range. Its valueChanged signal triggers
  // ShowPage.
  connect(nextPage, &QShortcut::activated, this, [this] { pageNumber_->stepUp(); });
  auto* previousPage = new QShortcut(QKeySequence(Qt::Key_PageUp), this);
  connect(previousPage, &QShortcut::activated, this, [this] { pageNumber_->stepDown(); });
  auto* sideWidget = new QWidget;
  sideWidget->setLayout(side);
  sideWidget->setFixedWidth(190);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(panel_, 1);
  layout->addWidget(sideWidget);
  resize(760, 820);

  connect(printerBox_, &QComboBox::currentIndexChanged, this, &TPrintPreview::PrinterChanged);
  connect(resolutionBox_, &QComboBox::currentIndexChanged, this, &TPrintPreview::ResolutionChanged);
  connect(settingsButton_, &QPushButton::clicked, this, &TPrintPreview::PrinterSettings);
  connect(pageNumber_, &QSpinBox::valueChanged, this, [this] { ShowPage(); });
  connect(printButton_, &QPushButton::clicked, this, [this] { PrintTables(false, title_); });
  connect(pdfButton_, &QPushButton::clicked, this, [this] {
    std::optional<std::filesystem::path> file;
    // The hook replaces the file dialog; a nullopt from it, or an empty name from the dialog,
    // cancels.
    if (OnAskPdfFile) {
      file = OnAskPdfFile();
    } else {
      const QString name = QFileDialog::getSaveFileName(
          this, "Save as PDF", QString::fromStdString(title_ + ".pdf"), "PDF files (*.pdf)");
      if (!name.isEmpty()) file = name.toStdString();
    }
    if (!file) return;
    // ".pdf" is added only when there is no extension: "report" becomes "report.pdf", while
    // "report.txt" is kept as it is.
    if (!file->has_extension()) file->replace_extension(".pdf");
    SaveAsPdf(*file);
  });
  // Every resize of the panel refits the view and renders the preview pages again at the new size.
  new TResizeWatch(panel_, [this] {
    FitPage();
    PrintTables(true, title_);
  });
  // Reset runs last because FillPrinterBox and ShowPage need every widget above.
  Reset();
}

TPrintPreview::~TPrintPreview() = default;

TPrintDocument& TPrintPreview::Document() { return other_ ? *other_ : flow_; }

// pages_ is cleared before ShowPage, so the view's pointer into the old images is replaced with
// null.
void TPrintPreview::Reset() {
  flow_.Reset();
  other_.reset();
  title_ = kReportTitle;
  pages_.clear();
  FillPrinterBox();
  ShowPage();
}

// Nothing is rendered here; the callers follow with PrintTables.
void TPrintPreview::SetDocument(std::unique_ptr<TPrintDocument> document, std::string title) {
  other_ = std::move(document);
  title_ = std::move(title);
}

void TPrintPreview::FillPrinterBox() {
  const auto names = printers_->Printers();
  const int active = printers_->ActivePrinter();
  {
    // Signals are blocked so clear() and addItem don't call PrinterChanged for passing indices. It
    // is called once, explicitly, below.
    const QSignalBlocker block(printerBox_);
    printerBox_->clear();
    for (const auto& n : names) printerBox_->addItem(QString::fromStdString(n));
    printerBox_->setCurrentIndex(active);
  }
  printerBox_->setEnabled(!names.empty());
  settingsButton_->setEnabled(!names.empty());
  // PrinterChanged also fills the resolution box and renders. Without an active printer, only the
  // resolution box is filled.
  if (active >= 0)
    PrinterChanged(active);
  else
    FillResolutionBox();
}

void TPrintPreview::FillResolutionBox() {
  // The current text is kept so a printer change can keep the same DPI: if "600x600" is in the new
  // list, it becomes active again.
  const QString remembered = resolutionBox_->currentText();
  const auto list = printers_->Resolutions();
  {
    const QSignalBlocker block(resolutionBox_);
    resolutionBox_->clear();
    for (const auto& r : list) resolutionBox_->addItem(ResolutionText(r));
    const int again = resolutionBox_->findText(remembered);
    if (!remembered.isEmpty() && again >= 0) printers_->SetActiveResolution(again);
    // When the printer's resolution isn't in the list, the first entry is made active.
    if (printers_->ActiveResolution() < 0 && !list.empty()) printers_->SetActiveResolution(0);
    resolutionBox_->setCurrentIndex(printers_->ActiveResolution());
  }
  FitPage();
}

void TPrintPreview::PrinterChanged(int index) {
  if (DisableEvents) return;
  // Out-of-range indices, such as -1 from a cleared box, are ignored.
  if (index < 0 || size_t(index) >= printers_->Printers().size()) return;
  printers_->SetActivePrinter(index);
  FillResolutionBox();
  PrintTables(true, title_);
}

void TPrintPreview::ResolutionChanged(int index) {
  if (DisableEvents) return;
  printers_->SetActiveResolution(index);
  FitPage();
  PrintTables(true, title_);
}

void TPrintPreview::PrinterSettings() {
  if (!printers_->Setup(this)) return;
  // With DisableEvents set, the PrinterChanged call inside FillPrinterBox returns at once. That
  // keeps the printer the dialog just configured, which SetActivePrinter would replace, so the
  // resolutions are filled explicitly and one render follows.
  DisableEvents = true;
  FillPrinterBox();
  FillResolutionBox();
  DisableEvents = false;
  PrintTables(true, title_);
}

void TPrintPreview::FitPage() {
  const QSizeF page = printers_->PagePixels();
  const TPrinterResolution r = printers_->Resolution();
  // Qualified so that it calls the free layout function, not this member.
  const TPageFit f =
      quorix::FitPage(page.width(), page.height(), r.dx, r.dy, panel_->width(), panel_->height());
  // A layout without a positive dpi on both axes leaves the previous view, PageDims and mapdpi
  // unchanged.
  if (!(f.mapdpi.x > 0 && f.mapdpi.y > 0)) return;
  flow_.PageDims = f.dims;
  flow_.mapdpi = f.mapdpi;
  const QRect view(int(std::lround(f.view.left)), int(std::lround(f.view.top)),
                   int(std::lround(f.view.Width())), int(std::lround(f.view.Height())));
  view_->setGeometry(view);
  // The preview renders images of this size, so the page images match the view pixel for pixel.
  viewSize_ = view.size();
}

void TPrintPreview::PrintTables(bool preview, const std::string& title) {
  if (Document().IsEmpty()) return;
  flow_.PreviewMode = preview;
  if (preview) {
    // Before the first successful FitPage the size is empty, and nothing is rendered.
    if (viewSize_.isEmpty()) return;
    TImagePages pages(viewSize_.width(), viewSize_.height());
    Document().Render(pages, flow_.mapdpi);
    pages_ = pages.Take();
    pageNumber_->setMaximum(std::max(PageCount(), 1));
    // The current page is kept when possible: on page 5, a render with 3 pages shows page 3.
    pageNumber_->setValue(std::clamp(pageNumber_->value(), 1, std::max(PageCount(), 1)));
    ShowPage();
    return;
  }
  if (printers_->Busy()) {
    Message("The Printer is still printing");
    return;
  }
  std::string error;
  QPagedPaintDevice* device = printers_->BeginJob(QString::fromStdString(title), error);
  if (!device) {
    Message(error);
    return;
  }
  // These are saved so that, whatever the device render leaves in flow_, the preview's layout is
  // restored afterwards.
  const TPointF savedDpi = flow_.mapdpi, savedDims = flow_.PageDims;
  SetBusy(true);
  // The range is the preview's page count, with a minimum of 1 so the range is never empty.
  progress_->setRange(0, std::max(PageCount(), 1));
  progress_->setValue(0);
  try {
    QPainter painter;
    if (!painter.begin(device)) throw std::runtime_error("The printer could not be started");
    const TPrinterScale s = PrinterScale(device->logicalDpiX(), device->logicalDpiY());
    // The page is laid out on the device size divided by the scale factor, and the painter scales
    // by the same factor, so the layout fills the device.
    TDevicePages pages(*device, painter, device->width() / s.f.x, device->height() / s.f.y,
                       QPointF(s.f.x, s.f.y));
    // The progress bar shows the number of pages finished before the page that is starting.
    pages.OnPage = [this](int32_t page) { progress_->setValue(page - 1); };
    Document().Render(pages, s.mapdpi);
    if (!painter.end()) throw std::runtime_error("The printer could not finish the document");
    if (!printers_->EndJob(error)) throw std::runtime_error(error);
  } catch (const std::exception& e) {
    // Failures from begin, end and EndJob all land here, so the busy state and flow_ are still
    // restored below.
    Message(e.what());
  }
  SetBusy(false);
  progress_->setValue(progress_->maximum());
  flow_.mapdpi = savedDpi;
  flow_.PageDims = savedDims;
}

bool TPrintPreview::SaveAsPdf(const std::filesystem::path& file) {
  if (Document().IsEmpty()) return false;
  const TPointF savedDpi = flow_.mapdpi, savedDims = flow_.PageDims;
  std::string error;
  SetBusy(true);
  // The PDF takes the active printer's paper, or the locale's paper when no printer is set.
  const bool ok = WriteDocumentPdf(Document(), file, printers_->Paper(), title_, error);
  SetBusy(false);
  flow_.mapdpi = savedDpi;
  flow_.PageDims = savedDims;
  if (!ok) Message("Cannot save " + file.string() + ": " + error);
  return ok;
}

int32_t TPrintPreview::PageNumber() const { return pageNumber_->value(); }

void TPrintPreview::ShowPage() {
  const int v = pageNumber_->value();
  // A page number outside 1..PageCount gives the view no page.
  view_->page = v >= 1 && v <= PageCount() ? &pages_[size_t(v - 1)] : nullptr;
  view_->update();
}

void TPrintPreview::Message(const std::string& text) {
  if (OnMessage)
    OnMessage(text);
  else
    QMessageBox::warning(this, "Print Preview", QString::fromStdString(text));
}

void TPrintPreview::SetBusy(bool busy) {
  // While busy, every control is disabled. On return, everything is re-enabled except the printer
  // box and settings button, which stay off without printers.
  for (QWidget* w : std::initializer_list<QWidget*>{printerBox_, settingsButton_, resolutionBox_, pageNumber_,
                                                    printButton_, pdfButton_})
    w->setEnabled(!busy);
  if (!busy) {
    const bool havePrinters = !printers_->Printers().empty();
    printerBox_->setEnabled(havePrinters);
    settingsButton_->setEnabled(havePrinters);
  }
  // Each SetBusy(true) is paired with a SetBusy(false) so the override-cursor stack stays
  // balanced.
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TPrintPreview::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }

void TPrintPreview::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Centred over the window that owns it and inside the screen's available area.
  if (!e->spontaneous()) PlaceOverOwner(this, parentWidget());
}

void ShowHybridReport(TPrintPreview& preview, const TVare& vare) {
  preview.Reset();
  preview.show();
  // The report is built into the table flow, then rendered for the preview.
  BuildHybridReport(preview.Flow(), vare, QtBitmapFactory());
  preview.PrintTables(true, kReportTitle);
}

void ShowWellsGridPrint(TPrintPreview& preview, const TVare& vare, std::vector<double> screenWidths) {
  preview.Reset();
  // The wells grid becomes the other document, titled with the print's own title.
  auto print = std::make_unique<TWellsGridPrint>(vare, std::move(screenWidths));
  std::string title = print->Title();
  preview.SetDocument(std::move(print), std::move(title));
  preview.show();
  preview.PrintTables(true, preview.Title());
}

}  // namespace quorix
