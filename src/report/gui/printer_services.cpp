/*
 * Printer access for the preview. The base class works out the current resolution and the page
 * size in pixels from the virtual resolution list and active index. TQtPrinterServices keeps the
 * installed printers' names and a QPrinter for the chosen one, built anew on each choice. The
 * active resolution is not stored; it is found by matching the printer's current resolution in the
 * list. Without a printer, there is a single 600 dpi entry and the locale's paper.
 */
#include "report/gui/printer_services.h"

#include <QPageSetupDialog>
#include <QPrinterInfo>

#include "report/gui/page_output.h"

namespace quorix {

QSizeF TPrinterServices::PagePixels() {
  const TPrinterResolution r = Resolution();
  const QSizeF inches = Paper().size(QPageSize::Inch);
  // An A4 page of 8.27 x 11.69 inches at 600 dpi gives about 4961 x 7016 pixels.
  return {inches.width() * r.dx, inches.height() * r.dy};
}

TPrinterResolution TPrinterServices::Resolution() {
  const auto list = Resolutions();
  const int i = ActiveResolution();
  if (i >= 0 && size_t(i) < list.size()) return list[size_t(i)];
  // An index of -1 or out of range falls back to the first entry; an empty list falls back to 600
  // dpi.
  return list.empty() ? TPrinterResolution{kPdfResolution, kPdfResolution} : list.front();
}

// paper_ is set before Refresh, so Paper() has the locale's paper while there is no printer.
TQtPrinterServices::TQtPrinterServices() : paper_(DefaultPaperSize()) { Refresh(); }

TQtPrinterServices::~TQtPrinterServices() = default;

void TQtPrinterServices::Refresh() {
  names_.clear();
  const auto printers = QPrinterInfo::availablePrinters();
  const QString defaultName = QPrinterInfo::defaultPrinterName();
  for (const QPrinterInfo& p : printers) names_.push_back(p.printerName().toStdString());
  if (names_.empty()) {
    active_ = -1;
    printer_.reset();
    return;
  }
  // A still-valid index is kept. Otherwise the default printer is chosen, or the first one when
  // the default isn't found.
  if (active_ < 0 || size_t(active_) >= names_.size()) {
    active_ = 0;
    for (size_t i = 0; i < names_.size(); ++i)
      if (QString::fromStdString(names_[i]) == defaultName) active_ = int(i);
    SetActivePrinter(active_);
  }
}

std::vector<std::string> TQtPrinterServices::Printers() { return names_; }

int TQtPrinterServices::ActivePrinter() { return active_; }

void TQtPrinterServices::SetActivePrinter(int index) {
  if (index < 0 || size_t(index) >= names_.size()) return;
  active_ = index;
  const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(names_[size_t(index)]));
  // A new QPrinter replaces the old one, so settings made in Setup for the previous printer are
  // dropped.
  printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  printer_->setFullPage(true);
}

std::vector<TPrinterResolution> TQtPrinterServices::Resolutions() {
  if (!printer_) return {{kPdfResolution, kPdfResolution}};
  std::vector<TPrinterResolution> out;
  for (int r : printer_->supportedResolutions()) out.push_back({r, r});
  // A printer that lists no resolutions offers its current one.
  if (out.empty()) out.push_back({printer_->resolution(), printer_->resolution()});
  return out;
}

int TQtPrinterServices::ActiveResolution() {
  // Without a printer, index 0 is the single default entry.
  if (!printer_) return 0;
  const auto list = Resolutions();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].dx == printer_->resolution()) return int(i);
  // -1 means the printer's resolution isn't listed; FillResolutionBox then picks entry 0.
  return -1;
}

void TQtPrinterServices::SetActiveResolution(int index) {
  const auto list = Resolutions();
  if (printer_ && index >= 0 && size_t(index) < list.size()) printer_->setResolution(list[size_t(index)].dx);
}

QPageSize TQtPrinterServices::Paper() { return printer_ ? printer_->pageLayout().pageSize() : paper_; }

bool TQtPrinterServices::Setup(QWidget* parent) {
  if (!printer_) return false;
  QPageSetupDialog dialog(printer_.get(), parent);
  // The dialog edits printer_ itself, so accepted changes are already in place when true is
  // returned.
  return dialog.exec() == QDialog::Accepted;
}

// Active is QPrinter's state while a job is being sent.
bool TQtPrinterServices::Busy() { return printer_ && printer_->printerState() == QPrinter::Active; }

QPagedPaintDevice* TQtPrinterServices::BeginJob(const QString& title, std::string& error) {
  if (!printer_) {
    error = kNoPrinterMessage;
    return nullptr;
  }
  if (printer_->printerState() == QPrinter::Error) {
    error = "the printer reports an error";
    return nullptr;
  }
  printer_->setDocName(title);
  // Full page is set again so drawing starts at the paper's corner, even if the settings dialog
  // changed it.
  printer_->setFullPage(true);
  return printer_.get();
}

bool TQtPrinterServices::EndJob(std::string& error) {
  // Without a printer, EndJob reports success.
  if (printer_ && printer_->printerState() == QPrinter::Error) {
    error = "the printer reports an error";
    return false;
  }
  return true;
}

}  // namespace quorix
