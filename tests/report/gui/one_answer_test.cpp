// One answer everywhere: over simulated plates of two seeds, the levels of the wells grid, the
// "Ploidy Levels" page, the clipboard copy, the wells-table export, the printed wells grid (as a
// PDF read back with pdftotext), `quorix --report --wells-grid` and `quorix-cli analyze --json`
// are the same after each step a user takes (open, reporter change and back, "New" then "Load
// Project", the project opened again), and equal the truth of every sample well.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPageSize>
#include <QPushButton>
#include <QTableWidget>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "gates/multi_band_gate.h"
#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "plate_analysis/gui/vare_window.h"
#include "plate_analysis/gui/wells_grid.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_simulator.h"
#include "ploidy/well_qc.h"
#include "poppler.h"
#include "report/gui/page_output.h"
#include "report/gui/report_pdf.h"
#include "report/wells_grid_print.h"
#include "support/gui/desktop_test.h"
#include "support/json_value.h"

namespace quorix {
namespace {

using TLevels = std::map<std::string, std::string>;  // well name -> level text

constexpr const char* kOtherReporter = "FL-3-A_DAPI P450 A";

std::vector<std::string> Split(const std::string& text, const std::string& by) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = text.find(by, from)) != std::string::npos; from = at + by.size())
    out.push_back(text.substr(from, at - from));
  out.push_back(text.substr(from));
  return out;
}

// The fields of one CSV line (quotes around a field, doubled inside it).
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (quoted && ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (ch == '"') {
      quoted = !quoted;
    } else if (ch == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += ch;
    }
  }
  return out;
}

// Well name and level columns of a table whose first line holds the titles, the plate row next.
TLevels TableLevels(const std::vector<std::vector<std::string>>& rows) {
  TLevels out;
  for (size_t r = 2; r < rows.size(); ++r)
    if (rows[r].size() > 2 && !rows[r][0].empty()) out[rows[r][0]] = rows[r][2];
  return out;
}

class OneAnswer : public test::DesktopTest, public ::testing::WithParamInterface<uint64_t> {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    plate_ = home_->path() / ("plate" + std::to_string(GetParam()));
    TPlateSimOptions o;
    o.Wells = 96;
    o.Events = 6000;
    o.Seed = GetParam();
    truth_ = SimulatePlate(o, plate_);
  }
  void TearDown() override {
    window_.reset();
    DesktopTest::TearDown();
  }
  void WaitIdle() {
    queue_->WaitIdle();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  TVareWindow& Open() {
    window_.reset();
    WaitIdle();
    window_ = std::make_unique<TVareWindow>(settings_.get());
    window_->resize(1280, 800);
    window_->show();
    QApplication::processEvents();
    window_->OpenPlateFolder(plate_, true);
    WaitIdle();
    EXPECT_TRUE(window_->HasPlate());
    return *window_;
  }

  // --- The levels of each view ---
  TLevels Grid(TVareWindow& w) {
    TLevels out;
    const QAbstractItemModel* m = w.WellsGrid()->model();
    for (int r = 1; r < m->rowCount(); ++r)
      out[m->index(r, 0).data().toString().toStdString()] = m->index(r, 2).data().toString().toStdString();
    return out;
  }
  TLevels PloidyPage(TVareWindow& w) {
    TLevels out;
    const QTableWidget* g = w.PloidyGrid();
    for (int r = 0; r < g->rowCount(); ++r)
      for (int c = 1; c < g->columnCount(); ++c)
        if (const QTableWidgetItem* it = g->item(r, c))
          out[std::string(1, char('A' + r)) + std::to_string(c)] = it->text().toStdString();
    return out;
  }
  TLevels Clipboard(TVareWindow& w, std::vector<std::vector<std::string>>* rows = nullptr) {
    QApplication::clipboard()->clear();
    w.CopyWellsGrid();
    std::vector<std::vector<std::string>> table;
    for (const auto& line : Split(QApplication::clipboard()->text().toStdString(), "\r\n"))
      if (!line.empty()) table.push_back(Split(line, "\t"));
    if (rows) *rows = table;
    return TableLevels(table);
  }
  TLevels Export(TVareWindow& w, std::vector<std::vector<std::string>>* rows = nullptr) {
    const auto file = home_->path() / "wells.csv";
    w.ExportWellsTo(file);
    std::vector<std::vector<std::string>> table;
    for (const auto& line : Split(ReadFileBytes(file), "\r\n"))
      if (!line.empty()) table.push_back(CsvFields(line));
    if (rows) *rows = table;
    return TableLevels(table);
  }
  static const std::set<std::string>& QcWords() {
    static const std::set<std::string> words = [] {
      std::set<std::string> out;
      for (const char* name : kQcFlagNames) {
        std::istringstream in(name);
        for (std::string w; in >> w;) {
          out.insert(w);
          // pdftotext reads "fi" as its ligature.
          if (const size_t fi = w.find("fi"); fi != std::string::npos) out.insert(w.replace(fi, 2, "\uFB01"));
        }
      }
      return out;
    }();
    return words;
  }
  // The printed grid read back: each well's name, its QC flags, its legend and then its level, in
  // print order.
  TLevels PdfLevels(const std::filesystem::path& pdf, const TLevels& legends) {
    TLevels out;
    const auto text = test::Capture("pdftotext -raw '" + pdf.string() + "' - 2>/dev/null");
    if (!text) return out;
    std::istringstream in(*text);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    for (size_t i = 0; i < tokens.size(); ++i) {
      const auto legend = legends.find(tokens[i]);
      if (legend == legends.end() || out.count(tokens[i])) continue;
      std::istringstream words(legend->second);
      size_t k = i + 1;
      // The well's QC flags stand between its name and its legend.
      for (std::string flag; k < tokens.size(); ++k) {
        flag = tokens[k].back() == ',' ? tokens[k].substr(0, tokens[k].size() - 1) : tokens[k];
        if (!QcWords().count(flag)) break;
      }
      bool match = true;
      for (std::string word; match && words >> word; ++k) match = k < tokens.size() && tokens[k] == word;
      if (!match || k >= tokens.size()) continue;
      out[tokens[i]] = tokens[k] == "not" && k + 1 < tokens.size() ? tokens[k] + " " + tokens[k + 1] : tokens[k];
    }
    return out;
  }
  TLevels Print(TVareWindow& w, const TLevels& legends) {
    const auto pdf = home_->path() / "grid.pdf";
    TWellsGridPrint print(w.Vare());
    std::string error;
    EXPECT_TRUE(WriteDocumentPdf(print, pdf, QPageSize(QPageSize::A4), "grid", error)) << error;
    return PdfLevels(pdf, legends);
  }
  TLevels Report(const TLevels& legends) {
    const auto pdf = home_->path() / "report.pdf";
    std::string error;
    EXPECT_EQ(WriteReportPdf(pdf, true, plate_, error), kReportOk) << error;
    return PdfLevels(pdf, legends);
  }
  TLevels Cli(const std::string& args) {
    TLevels out;
    const auto text = test::Capture("QUORIX_HOME='" + home_->path().string() + "' '" + QUORIX_CLI_PATH +
                                    "' analyze '" + plate_.string() + "' --json " + args + " 2>/dev/null");
    EXPECT_TRUE(text) << args;
    if (!text) return out;
    const test::JsonValue doc = test::JsonValue::Parse(*text);
    for (const auto& w : doc["wells"].AsArray())
      out[w["name"].AsString()] = std::to_string(int(w["ploidy_level"].AsNumber()));
    return out;
  }

  // Only the wells with data are compared: the print lists no others.
  TLevels WithData(const TLevels& all) {
    TLevels out;
    for (const auto& [name, level] : all)
      for (const TSimWell& t : truth_)
        if (t.Name == name && window_->Vare().Plate->HasHisto(t.Row, t.Col)) out[name] = level;
    return out;
  }
  TLevels Legends(TVareWindow& w) {
    TLevels out;
    const QAbstractItemModel* m = w.WellsGrid()->model();
    for (int r = 1; r < m->rowCount(); ++r)
      out[m->index(r, 0).data().toString().toStdString()] = m->index(r, 1).data().toString().toStdString();
    return out;
  }

  // Every view of the window says what the grid says; with `cli` so does quorix-cli, and the
  // sample wells have their true level.
  void ExpectOneAnswer(const std::string& step, TVareWindow& w, const std::string* cliArgs, bool report) {
    SCOPED_TRACE(step);
    const TLevels grid = Grid(w);
    ASSERT_EQ(grid.size(), truth_.size());
    EXPECT_EQ(PloidyPage(w), grid);
    std::vector<std::vector<std::string>> copied, exported;
    EXPECT_EQ(Clipboard(w, &copied), grid);
    EXPECT_EQ(Export(w, &exported), grid);
    // The QC column (the last) holds the same text in the copy and the export.
    ASSERT_EQ(copied.size(), exported.size());
    for (size_t r = 1; r < copied.size(); ++r)
      EXPECT_EQ(copied[r].back(), exported[r].back()) << "QC of row " << r;
    if (test::HavePoppler()) {
      const TLevels legends = Legends(w);
      EXPECT_EQ(Print(w, legends), WithData(grid)) << "the window's print";
      if (report) {
        EXPECT_EQ(Report(legends), WithData(grid)) << "quorix --report --wells-grid";
      }
    }
    if (cliArgs) {
      EXPECT_EQ(Cli(*cliArgs), grid) << "quorix-cli analyze --json " << *cliArgs;
    }
    if (grid.begin()->second == kNotAnalysed) return;
    int samples = 0;
    for (const TSimWell& t : truth_)
      if (t.State == wsSample) {
        ++samples;
        EXPECT_EQ(grid.at(t.Name), std::to_string(t.Ploidy)) << t.Name;
      }
    EXPECT_GT(samples, 40);
  }

  std::filesystem::path plate_;
  std::vector<TSimWell> truth_;
  std::unique_ptr<TVareWindow> window_;
};

TEST_P(OneAnswer, EveryViewPrintCopyAndExportSaysWhatTheBatchAnalysisSays) {
  const std::string plain, other = std::string("--reporter '") + kOtherReporter + "'";
  TVareWindow& w = Open();
  ExpectOneAnswer("opened without a project", w, &plain, true);

  // Another reporter: the bands are placed again on it, as the batch analysis places them.
  QComboBox* reporter = w.ReporterBox();
  const int first = reporter->currentIndex();
  const int second = reporter->findText(kOtherReporter);
  ASSERT_GE(second, 0);
  reporter->setCurrentIndex(second);
  WaitIdle();
  EXPECT_EQ(w.Vare().MplexParName(), kOtherReporter);
  EXPECT_GT(w.Vare().MainGate->GetCount(), 1) << "the bands and their names are there";
  ExpectOneAnswer("the other reporter", w, &other, false);
  reporter->setCurrentIndex(first);
  WaitIdle();
  ExpectOneAnswer("back to the first reporter", w, &plain, false);

  // "New" removes the saved gates without asking and leaves no level that no gate supports.
  const auto project = home_->path() / "saved.qprj";
  w.SaveProjectTo(project);
  WaitIdle();
  QPushButton* newButton = nullptr;
  for (QPushButton* b : w.findChildren<QPushButton*>())
    if (b->text() == "New") newButton = b;
  ASSERT_NE(newButton, nullptr);
  questions_.clear();
  newButton->click();
  WaitIdle();
  EXPECT_TRUE(questions_.empty()) << "the gates were saved";
  EXPECT_EQ(w.Vare().MainGate->GetCount(), 0);
  const TLevels cleared = Grid(w);
  for (const auto& [name, level] : cleared) EXPECT_EQ(level, kNotAnalysed) << name;
  ExpectOneAnswer("after New", w, nullptr, false);
  w.LoadProjectFrom(project);
  WaitIdle();
  const std::string fromProject = "--project '" + project.string() + "'";
  ExpectOneAnswer("the project loaded", w, &fromProject, false);

  // The window closes (its project becomes the plate's current one) and the plate opens again.
  TVareWindow& again = Open();
  ASSERT_FALSE(again.Vare().CurrentProjectFile().empty());
  ExpectOneAnswer("opened with its project", again, &plain, true);
}

INSTANTIATE_TEST_SUITE_P(Seeds, OneAnswer, ::testing::Values(uint64_t(7), uint64_t(11)));

class NewButton : public test::DesktopTest {};

// "New" asks before it discards gates that are not saved; declined, everything stays.
TEST_F(NewButton, AsksBeforeItDiscardsGatesThatAreNotSaved) {
  const auto dir = home_->path() / "plate";
  TPlateSimOptions o;
  o.Events = 4000;
  SimulatePlate(o, dir);
  auto w = std::make_unique<TVareWindow>(settings_.get());
  w->OpenPlateFolder(dir, true);
  queue_->WaitIdle();
  QApplication::processEvents();
  TVare& v = w->Vare();
  ASSERT_GT(v.MainGate->GetCount(), 0) << "gated automatically as it opened";
  EXPECT_FALSE(v.GatesSaved());
  answer_ = false;
  EXPECT_FALSE(v.NewBtnClick());
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_GT(v.MainGate->GetCount(), 0) << "declined: the gates stay";
  EXPECT_NE(v.LevelText(0, 0), kNotAnalysed);
  answer_ = true;
  EXPECT_TRUE(v.NewBtnClick());
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_EQ(v.MainGate->GetCount(), 0);
  EXPECT_EQ(v.LevelText(0, 0), kNotAnalysed);
  w.reset();
  queue_->WaitIdle();
}

}  // namespace
}  // namespace quorix
