/*
 * Tests the print preview window against fake printer services. The hybrid report and the wells
 * grid are laid out for the active printer's paper, and the printer and resolution boxes follow
 * the printers. Printing, saving as PDF and their failures are reported. FakePrinters draws every
 * job into an in-memory PDF, so the printed pages can be written to disk and read back with the
 * poppler tools. Each test builds a Preview, which gives the fake to the window but keeps a
 * pointer to steer it and collects the messages the window reports. All tests share the standards
 * plate and skip when it cannot be set up.
 */
#include "report/gui/print_preview.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "infra/atomic_file.h"
#include "plate_events/plate_data.h"
#include "poppler.h"
#include "report/gui/page_output.h"
#include "report/hybrid_report.h"
#include "report/standards_plate.h"

namespace quorix {
namespace {

using test::TempDir;

// Two printers: "Office" (A4; 300, 600 and 1200 per inch) and "Plotter" (Letter; 600 per inch).
// A job is drawn into a PDF kept in memory, at the active resolution.
class FakePrinters : public TPrinterServices {
 public:
  std::vector<std::string> Printers() override { return {"Office", "Plotter"}; }
  int ActivePrinter() override { return active; }
  void SetActivePrinter(int index) override { active = index; }
  std::vector<TPrinterResolution> Resolutions() override {
    // The plotter (index 1) offers only 600x600; any other index gets the office list of three.
    if (active == 1) return {{600, 600}};
    return {{300, 300}, {600, 600}, {1200, 1200}};
  }
  // Each printer keeps its own resolution index; -1 means none chosen yet, which the preview shows
  // as the first entry.
  int ActiveResolution() override { return resolution[size_t(active)]; }
  void SetActiveResolution(int index) override { resolution[size_t(active)] = index; }
  QPageSize Paper() override { return QPageSize(active == 1 ? QPageSize::Letter : QPageSize::A4); }
  // A cancelled dialog never changes the printer; a confirmed one with setupChooses left at -1
  // keeps the active printer too.
  bool Setup(QWidget*) override {
    if (setupConfirms && setupChooses >= 0) active = setupChooses;
    return setupConfirms;
  }
  bool Busy() override { return busy; }
  // Every call counts as a job, failed or not. With failBegin set, its text becomes the error and
  // no device is returned. Otherwise a fresh writer fills `output` at the active resolution's
  // horizontal dots per inch, on the active paper with no margins, so printed pages can be
  // measured against the preview.
  QPagedPaintDevice* BeginJob(const QString& title, std::string& error) override {
    ++jobs;
    if (!failBegin.empty()) {
      error = failBegin;
      return nullptr;
    }
    jobTitle = title.toStdString();
    output.clear();
    buffer = std::make_unique<QBuffer>(&output);
    buffer->open(QIODevice::WriteOnly);
    writer = std::make_unique<QPdfWriter>(buffer.get());
    writer->setResolution(Resolution().dx);
    writer->setPageSize(Paper());
    writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    return writer.get();
  }
  bool EndJob(std::string& error) override {
    // The writer is released before the buffer it writes into. failEnd is reported only after both
    // are gone, so `output` still holds what was drawn.
    writer.reset();
    buffer.reset();
    if (!failEnd.empty()) {
      error = failEnd;
      return false;
    }
    return true;
  }

  // Switches the tests set to steer the fake, then the counters and output they read back.
  int active = 0, setupChooses = -1;
  std::vector<int> resolution{-1, -1};
  bool busy = false, setupConfirms = true;
  std::string failBegin, failEnd, jobTitle;
  int jobs = 0;
  QByteArray output;
  std::unique_ptr<QBuffer> buffer;
  std::unique_ptr<QPdfWriter> writer;
};

struct Preview {
  FakePrinters* printers;
  std::unique_ptr<TPrintPreview> window;
  std::vector<std::string> messages;
  Preview() {
    auto p = std::make_unique<FakePrinters>();
    // The window owns the fake from here on; `printers` is valid only while `window` lives.
    printers = p.get();
    window = std::make_unique<TPrintPreview>(nullptr, std::move(p));
    // Messages the window would show are collected here instead, so tests can count and compare
    // them.
    window->OnMessage = [this](const std::string& m) { messages.push_back(m); };
    window->resize(700, 800);
  }
};

class PrintPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::StandardsPlate().ok) GTEST_SKIP() << "the plate with standards could not be set up";
  }
  static const TVare& Vare() { return *test::StandardsPlate().vare; }
  // The + 26 rounds the rows beyond the first page up to whole pages of 27. With 40 rows: 1 + (40
  // - 18 + 26) / 27 = 1 + 48 / 27 = 2 pages; with 18 rows or fewer, 1 page.
  static int ExpectedPages() {  // A4: 18 rows on the first page, 27 on each later one
    return 1 + (int(Vare().Hybrid().Table.size()) - 18 + 26) / 27;
  }
};

TEST_F(PrintPreview, ShowsTheReportLaidOutForTheActivePrintersPage) {
  Preview p;
  ShowHybridReport(*p.window, Vare());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.window.get()));
  EXPECT_EQ(p.window->PrinterBox()->currentText(), "Office");
  EXPECT_EQ(p.window->ResolutionBox()->count(), 3);
  EXPECT_EQ(p.window->ResolutionBox()->currentText(), "300x300")
      << "the first resolution when none is active";
  EXPECT_EQ(p.window->PageCount(), ExpectedPages());
  EXPECT_EQ(p.window->PageNumberBox()->maximum(), ExpectedPages());
  // The page view fits the panel: the A4 page's height fills it, mapdpi follows.
  const QImage first = p.window->Page(0);
  // The page is rendered at the view's size, yet keeps A4's 297 by 210 mm proportion. The vertical
  // map resolution is the page's pixel height over A4's 11.69 inches.
  EXPECT_EQ(first.size(), p.window->View()->size());
  EXPECT_NEAR(double(first.height()) / first.width(), 297.0 / 210, 0.01);
  EXPECT_NEAR(p.window->MapDpi().y, first.height() / (11.69), 0.05);
  // Some ink on every page means no page was laid out empty.
  for (int32_t i = 0; i < p.window->PageCount(); ++i)
    EXPECT_GT(test::InkShare(p.window->Page(i)), 0.001) << "page " << i + 1;
  // A smaller window gives smaller pages with the same page breaks.
  p.window->resize(500, 520);
  QTest::qWait(50);
  EXPECT_LT(p.window->Page(0).height(), first.height());
  // Resizing only rescales the rendering, while the page breaks stay those of the paper.
  EXPECT_EQ(p.window->PageCount(), ExpectedPages());
  // A screenshot is saved only when QUORIX_SHOT_DIR is set.
  if (const char* shots = std::getenv("QUORIX_SHOT_DIR")) {
    p.window->resize(760, 820);
    QTest::qWait(50);
    p.window->grab().save(QString::fromStdString(std::string(shots) + "/print-preview.png"));
  }
}

TEST_F(PrintPreview, PrinterAndResolutionBoxesFollowThePrinters) {
  Preview p;
  ShowHybridReport(*p.window, Vare());
  p.window->ResolutionBox()->setCurrentText("600x600");
  // Choosing in the box writes through to the fake: 600x600 is index 1 of the office list.
  EXPECT_EQ(p.printers->resolution[0], 1);
  // The plotter takes Letter paper and offers 600x600 only; the remembered 600x600 is kept when the
  // office printer comes back.
  p.window->PrinterBox()->setCurrentIndex(1);
  EXPECT_EQ(p.printers->active, 1);
  EXPECT_EQ(p.window->ResolutionBox()->count(), 1);
  EXPECT_NEAR(double(p.window->Page(0).height()) / p.window->Page(0).width(), 11 / 8.5, 0.01);
  // With 40 rows: 1 + (40 - 17 + 25) / 26 = 1 + 48 / 26 = 2 pages.
  EXPECT_EQ(p.window->PageCount(), 1 + (int(Vare().Hybrid().Table.size()) - 17 + 25) / 26)
      << "Letter: 17 rows under the summary, 26 on each later page";
  p.window->PrinterBox()->setCurrentIndex(0);
  EXPECT_EQ(p.window->ResolutionBox()->currentText(), "600x600");
  EXPECT_EQ(p.window->PageCount(), ExpectedPages());
  // A cancelled settings dialog changes nothing; a confirmed one (here choosing the plotter) refills
  // both boxes and lays the pages out again.
  p.printers->setupConfirms = false;
  p.printers->setupChooses = 1;
  p.window->SettingsButton()->click();
  // setupChooses has no effect when the dialog is cancelled, so the office printer stays.
  EXPECT_EQ(p.window->PrinterBox()->currentText(), "Office");
  p.printers->setupConfirms = true;
  p.window->SettingsButton()->click();
  EXPECT_EQ(p.window->PrinterBox()->currentText(), "Plotter");
  EXPECT_EQ(p.window->ResolutionBox()->count(), 1);
  EXPECT_NEAR(double(p.window->Page(0).height()) / p.window->Page(0).width(), 11 / 8.5, 0.01);
}

TEST_F(PrintPreview, PrintingDrawsTextAtMost600PerInchAndScalesToThePrinter) {
  Preview p;
  ShowHybridReport(*p.window, Vare());
  p.window->ResolutionBox()->setCurrentText("1200x1200");
  // Kept so the preview's scale can be compared once the 1200 per inch job is done.
  const TPointF dpi = p.window->MapDpi();
  p.window->PrintButton()->click();
  EXPECT_TRUE(p.messages.empty()) << p.messages.front();
  EXPECT_EQ(p.printers->jobTitle, kReportTitle);
  EXPECT_EQ(p.window->MapDpi(), dpi) << "the preview's scale comes back";
  // A finished job leaves the progress bar full and the print button enabled again.
  EXPECT_EQ(p.window->Progress()->value(), p.window->Progress()->maximum());
  EXPECT_TRUE(p.window->PrintButton()->isEnabled());
  ASSERT_FALSE(p.printers->output.isEmpty());
  TempDir dir;
  const auto pdf = dir.path() / "printed.pdf";
  // The in-memory PDF goes to disk because the poppler tools only read files.
  WriteFileAtomic(pdf, std::string_view(p.printers->output.constData(), size_t(p.printers->output.size())));
  // The skip comes after printing, so the job itself is checked even without poppler.
  if (!test::HavePoppler()) GTEST_SKIP() << "pdftotext and pdftoppm (poppler-utils) are not installed";
  const auto pages = test::PdfPages(pdf, 30);
  EXPECT_EQ(int(pages.size()), p.window->PageCount()) << "the printer gets the pages of the preview";
  // Laid out at 600 per inch and scaled by 2: the table spans the page to its right margin, as in
  // the preview, not half of it.
  ASSERT_FALSE(pages.empty());
  const QImage& page = pages.front();
  // The rightmost column that is not nearly white on the first page, rendered at 30 dpi. Its share
  // of the page width should be A4's 8.27 inches less 0.2, so the table reaches the right margin.
  int right = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 200) right = std::max(right, x);
  EXPECT_NEAR(double(right + 1) / page.width(), (8.27 - 0.2) / 8.27, 0.02);
  const auto text = test::PdfText(pdf);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Report for : " + Vare().Data()->GetShortName()), std::string::npos);
  // Table.back()[3] is the fourth column of the table's last row, so the text must reach the end
  // of the report.
  EXPECT_NE(text->find(Vare().Hybrid().Table.back()[3]), std::string::npos) << "the last ratio";
}

TEST_F(PrintPreview, ABusyOrFailingPrinterIsReported) {
  Preview p;
  ShowHybridReport(*p.window, Vare());
  p.printers->busy = true;
  p.window->PrintButton()->click();
  // A busy printer is reported before any job begins, so BeginJob is never called.
  EXPECT_EQ(p.messages, std::vector<std::string>{"The Printer is still printing"});
  EXPECT_EQ(p.printers->jobs, 0);
  p.printers->busy = false;
  p.printers->failBegin = "the printer is offline";
  p.window->PrintButton()->click();
  // The text from BeginJob's error reaches OnMessage unchanged.
  EXPECT_EQ(p.messages.back(), "the printer is offline");
  p.printers->failBegin.clear();
  p.printers->failEnd = "paper jam";
  p.window->PrintButton()->click();
  EXPECT_EQ(p.messages.back(), "paper jam");
  EXPECT_TRUE(p.window->PrintButton()->isEnabled()) << "controls come back after a failure";
  // One message for each failed attempt, three in all.
  EXPECT_EQ(p.messages.size(), 3u);
}

TEST_F(PrintPreview, SaveAsPdfWritesThePreviewsPagesOrSaysWhyNot) {
  Preview p;
  ShowHybridReport(*p.window, Vare());
  TempDir dir;
  std::optional<std::filesystem::path> answer = dir.path() / "report";
  // The callback returns whatever `answer` holds at click time, so the test changes it between
  // clicks.
  p.window->OnAskPdfFile = [&answer] { return answer; };
  p.window->PdfButton()->click();
  EXPECT_TRUE(p.messages.empty());
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "report.pdf")) << "the extension is added";
  if (test::HavePoppler()) {
    EXPECT_EQ(int(test::PdfPages(dir.path() / "report.pdf", 20).size()), p.window->PageCount());
  }
  // A path inside a folder that does not exist: saving fails with a message starting "Cannot save
  // <path>: " and the folder is not created.
  answer = dir.path() / "missing" / "r.pdf";
  p.window->PdfButton()->click();
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].rfind("Cannot save " + answer->string() + ": ", 0), 0u) << p.messages[0];
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  answer.reset();  // the dialog cancelled
  p.window->PdfButton()->click();
  // An empty answer adds no message.
  EXPECT_EQ(p.messages.size(), 1u);
}

TEST_F(PrintPreview, ShowsTheWellsGridAndAReportWithoutPlate) {
  Preview p;
  ShowWellsGridPrint(*p.window, Vare());
  // The wells grid is titled with the plate's short name, and the report with kReportTitle.
  EXPECT_EQ(p.window->Title(), Vare().Data()->GetShortName());
  EXPECT_GE(p.window->PageCount(), 2);
  for (int32_t i = 0; i < p.window->PageCount(); ++i)
    EXPECT_GT(test::InkShare(p.window->Page(i)), 0.001) << "page " << i + 1;
  if (const char* shots = std::getenv("QUORIX_SHOT_DIR")) {
    p.window->resize(760, 820);
    QTest::qWait(50);
    p.window->grab().save(QString::fromStdString(std::string(shots) + "/print-preview-grid.png"));
  }
  // A core without a plate still gives a one-page report.
  TVare empty(nullptr, false);
  ShowHybridReport(*p.window, empty);
  EXPECT_EQ(p.window->Title(), kReportTitle);
  EXPECT_EQ(p.window->PageCount(), 1);
  p.window->PageNumberBox()->setValue(2);
  EXPECT_EQ(p.window->PageNumber(), 1) << "no page beyond the last";
}

}  // namespace
}  // namespace quorix
