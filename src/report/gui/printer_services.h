#pragma once
// The printers as the preview sees them: the installed printers by name, the active one, its
// resolutions and paper, its setup dialog and print jobs. TQtPrinterServices serves them through
// Qt's print support; tests give the preview a printer of their own. Without an installed printer
// the page is the locale's paper at 600 x 600 pixels per inch and printing says so.

#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QSizeF>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace quorix {

struct TPrinterResolution {
  int dx = 0, dy = 0;
  bool operator==(const TPrinterResolution&) const = default;
};

inline constexpr const char* kNoPrinterMessage = "No printer is installed";

class TPrinterServices {
 public:
  virtual ~TPrinterServices() = default;
  // Device names of the installed printers.
  virtual std::vector<std::string> Printers() = 0;
  virtual int ActivePrinter() = 0;  // -1 without printers
  virtual void SetActivePrinter(int index) = 0;
  // Resolutions of the active printer and the active one (-1 when none is set).
  virtual std::vector<TPrinterResolution> Resolutions() = 0;
  virtual int ActiveResolution() = 0;
  virtual void SetActiveResolution(int index) = 0;
  // The paper of the active printer.
  virtual QPageSize Paper() = 0;
  // The printer's setup dialog; true when it was confirmed.
  virtual bool Setup(QWidget* parent) = 0;
  // True while an earlier job is still being printed.
  virtual bool Busy() = 0;
  // Starts a job titled `title`: the device to draw its pages on (full page, origin at the paper's
  // corner), or null with the reason.
  virtual QPagedPaintDevice* BeginJob(const QString& title, std::string& error) = 0;
  // Ends the job begun last (after drawing has ended); false with the reason.
  virtual bool EndJob(std::string& error) = 0;

  // The page in pixels at the active resolution (the first when none is active).
  QSizeF PagePixels();
  TPrinterResolution Resolution();
};

class TQtPrinterServices : public TPrinterServices {
 public:
  TQtPrinterServices();
  ~TQtPrinterServices() override;
  std::vector<std::string> Printers() override;
  int ActivePrinter() override;
  void SetActivePrinter(int index) override;
  std::vector<TPrinterResolution> Resolutions() override;
  int ActiveResolution() override;
  void SetActiveResolution(int index) override;
  QPageSize Paper() override;
  bool Setup(QWidget* parent) override;
  bool Busy() override;
  QPagedPaintDevice* BeginJob(const QString& title, std::string& error) override;
  bool EndJob(std::string& error) override;

 private:
  void Refresh();
  std::vector<std::string> names_;
  int active_ = -1;
  std::unique_ptr<QPrinter> printer_;
  QPageSize paper_;  // without a printer
};

}  // namespace quorix
