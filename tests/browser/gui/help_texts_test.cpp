// The help texts shipped with the program (apps/quorix/quorix-help.xml, copied beside the built
// program as quorix.xml): every named control of the plate window, the open dialog and the print
// preview has a text of at least two lines, and "?" (show all help) shows it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "browser/gui/program_windows_setup.h"
#include "browser/gui/quorix_browser.h"
#include "help/context_help.h"
#include "help/gui/context_help_hooks.h"
#include "help/help_data.h"
#include "infra/error_box.h"
#include "infra/history.h"
#include "infra/syslog.h"
#include "plate_analysis/dna_plate.h"
#include "plate_analysis/gui/program_windows.h"
#include "plate_analysis/gui/vare_window.h"
#include "support/gui/desktop_test.h"
#include "support/test_support.h"

namespace quorix {
namespace {

#ifdef QUORIX_DESKTOP_PATH
class HelpTextsTest : public test::DesktopTest {
 protected:
  void TearDown() override {
    browser_.reset();
    DesktopTest::TearDown();
  }
  std::unique_ptr<TQuorixBrowser> browser_;
};

// The named controls of `window` (as the context help hooks them) with the window name the help
// files them under.
std::vector<std::pair<std::string, QWidget*>> NamedControls(QWidget* window) {
  std::vector<std::pair<std::string, QWidget*>> out;
  for (QWidget* c : window->findChildren<QWidget*>()) {
    const QString name = c->objectName();
    if (name.isEmpty() || name.startsWith("qt_")) continue;
    // What the user reads as a control carries a caption; panels and splitters do not, and the
    // tab bars' scroll arrows are Qt's own.
    if (c->accessibleName().isEmpty() || name.startsWith("Scroll")) continue;
    out.emplace_back(name.toStdString(), c);
  }
  return out;
}

TEST_F(HelpTextsTest, EveryControlOfTheMainWindowOpenDialogAndPreviewHasAText) {
  const std::filesystem::path file = std::filesystem::path(QUORIX_DESKTOP_PATH).parent_path() / "quorix.xml";
  ASSERT_TRUE(std::filesystem::exists(file)) << "the build copies the shipped texts beside the program";
  THelpData data(file);
  ASSERT_TRUE(data.LoadHelp());
  EXPECT_TRUE(TakeShownMessages().empty());

  browser_ = std::make_unique<TQuorixBrowser>(
      settings_.get(), nullptr, [](TIniFile* s) -> TPlateWindow* { return new TVareWindow(s); });
  THistory history(settings_.get());
  TSyslog log([p = home_->path()] { return p; }, TSyslog::TClock{});
  TErrorBox box(settings_.get(), log);
  CreateProgramWindows(*browser_, history, box);
  browser_->show();
  browser_->AllWindowsCreated(true);
  auto* plate = browser_->CurrentPlateWindow();
  ASSERT_NE(plate, nullptr);
  const std::pair<const char*, QWidget*> windows[] = {
      {"VareWindow", plate},
      {"MultiOpenDialog", ProgramWindows().OpenDialog},
      {"PrintPreview", ProgramWindows().PrintPreview},
  };
  std::FILE* dump = std::getenv("QUORIX_DUMP_HELP") ? std::fopen(std::getenv("QUORIX_DUMP_HELP"), "w") : nullptr;
  THelpSwitches all;
  all.ShowAllHelp = true;
  int controls = 0;
  for (const auto& [window, widget] : windows) {
    ASSERT_NE(widget, nullptr) << window;
    EXPECT_EQ(TContextHelp::WindowName(widget), window);
    for (const auto& [name, c] : NamedControls(widget)) {
      if (dump) {
        std::fprintf(dump, "%s\t%s\t%s\t%s\t%s\n", window, name.c_str(), c->metaObject()->className(),
                     c->accessibleName().toStdString().c_str(), c->toolTip().toStdString().c_str());
        continue;
      }
      ++controls;
      const THelpRecord* r = data.FindHelpRecord(window, name);
      EXPECT_TRUE(r && r->Value.size() >= 2) << window << " / " << name << " has no help text";
      const auto shown = HelpPopupText(data, window, name, all);
      EXPECT_TRUE(shown && !shown->Lines.empty()) << window << " / " << name << ": \"?\" shows nothing";
    }
  }
  if (dump) std::fclose(dump);
  EXPECT_GT(controls, 100);
  browser_.reset();  // before the error box and the history it uses
}
#endif

}  // namespace
}  // namespace quorix
