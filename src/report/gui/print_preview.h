#pragma once
// The print preview (TPrintPreview): the document's pages as they will be printed, laid out for the
// active printer's page and resolution and shown at the size of the window, with the printer box,
// "Printer Settings", the resolution box, "Page Number", a progress bar, "Print" and "Save as PDF".
// The document is the page flow of tables (the report) or another print document (the wells grid).
// Dialogs and message boxes go through replaceable hooks, so tests never wait on one.

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/gui/printer_services.h"
#include "report/table_engine.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace quorix {

class TVare;

class TPageView : public QWidget {
 public:
  explicit TPageView(QWidget* parent) : QWidget(parent) {}
  const QImage* page = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override;
};

class TPrintPreview : public QWidget {
  Q_OBJECT

 public:
  explicit TPrintPreview(QWidget* parent = nullptr,
                         std::unique_ptr<TPrinterServices> printers = std::make_unique<TQtPrinterServices>());
  ~TPrintPreview() override;

  // The table document; AddTable and the tables' painters use it.
  TPageFlow& Flow() { return flow_; }
  // Empties the tables and pages, drops another document, refills the printer box.
  void Reset();
  // Shows a document other than the tables (the wells grid), with its job title.
  void SetDocument(std::unique_ptr<TPrintDocument> document, std::string title);
  // Lays the page out in the view: its size in pixels, PageDims and mapdpi.
  void FitPage();
  // Preview: renders the pages at the view's scale and shows them. Print: draws the document on the
  // active printer (a job titled `title`), at most 600 pixels per inch, scaled to the device.
  void PrintTables(bool preview, const std::string& title);
  // The document as a PDF on the active printer's paper; false with the reason shown and nothing
  // written.
  bool SaveAsPdf(const std::filesystem::path& file);

  int32_t PageCount() const { return int32_t(pages_.size()); }
  const QImage& Page(int32_t i) const { return pages_[size_t(i)]; }
  int32_t PageNumber() const;
  TPointF MapDpi() const { return flow_.mapdpi; }
  const std::string& Title() const { return title_; }

  // Hooks (the defaults open Qt dialogs and message boxes).
  std::function<void(const std::string& text)> OnMessage;
  std::function<std::optional<std::filesystem::path>()> OnAskPdfFile;

  QComboBox* PrinterBox() const { return printerBox_; }
  QComboBox* ResolutionBox() const { return resolutionBox_; }
  QPushButton* SettingsButton() const { return settingsButton_; }
  QSpinBox* PageNumberBox() const { return pageNumber_; }
  QPushButton* PrintButton() const { return printButton_; }
  QPushButton* PdfButton() const { return pdfButton_; }
  QProgressBar* Progress() const { return progress_; }
  QWidget* View() const { return view_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  TPrintDocument& Document();
  void FillPrinterBox();
  void FillResolutionBox();
  void PrinterChanged(int index);
  void ResolutionChanged(int index);
  void PrinterSettings();
  void ShowPage();
  void Message(const std::string& text);
  void SetBusy(bool busy);

  std::unique_ptr<TPrinterServices> printers_;
  TPageFlow flow_;
  std::unique_ptr<TPrintDocument> other_;
  std::string title_;
  std::vector<QImage> pages_;
  QSize viewSize_;
  bool DisableEvents = false;

  QWidget* panel_;
  TPageView* view_;
  QComboBox* printerBox_;
  QPushButton* settingsButton_;
  QComboBox* resolutionBox_;
  QSpinBox* pageNumber_;
  QProgressBar* progress_;
  QPushButton* printButton_;
  QPushButton* pdfButton_;
};

// The report button: the preview reset and filled with the report of the window's plate, shown.
void ShowHybridReport(TPrintPreview& preview, const TVare& vare);
// The print button: the preview showing the wells grid (columns as wide as on the screen when
// given).
void ShowWellsGridPrint(TPrintPreview& preview, const TVare& vare, std::vector<double> screenWidths = {});

}  // namespace quorix
