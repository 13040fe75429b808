// Help always opens: with the web view switched off (or unusable, as for root with Chromium's
// sandbox on) the manual's pages show in the text help window; when not even the front page can be
// read, a dialog shows the address to copy. Offscreen, no browser engine involved.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "help/gui/help_window.h"
#include "help/manual_folder.h"
#include "support/test_support.h"

namespace quorix {
namespace {

// A page as MkDocs writes it: the site's menu, the main block, a footer, scripts.
std::string SitePage(const std::string& heading, const std::string& body) {
  return "<html><head><title>" + heading +
         " - Quorix User Manual</title><script>var menu = 1;</script></head><body>"
         "<div class=\"navbar\"><ul class=\"nav navbar-nav\">"
         "<li><a href=\"index.html\" class=\"nav-link\">Home</a></li>"
         "<li><a href=\"second.html\" class=\"dropdown-item\">The second chapter</a></li>"
         "<li><a href=\"#\" class=\"nav-link\" data-toggle=\"modal\">Search</a></li></ul></div>"
         "<div class=\"row\"><div class=\"col-md-9\" role=\"main\"><h1>" +
         heading + "</h1><p>" + body +
         "</p><p><a id=\"next\" href=\"second.html\">next</a></p></div></div>"
         "<footer class=\"col-md-12\"><p>Documentation built with MkDocs.</p></footer>"
         "<script>document.write('SCRIPT TEXT');</script></body></html>";
}

class HelpFallbackTest : public ::testing::Test {
 protected:
  void SetUp() override { SetManualWebViewEnabled(false); }
  void TearDown() override {
    SetManualWebViewEnabled(true);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TAddressDialog*>(w)) delete w;
    if (TextManualWindow()) TextManualWindow()->hide();
  }
  static TAddressDialog* AddressDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TAddressDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
};

TEST_F(HelpFallbackTest, PageBodyKeepsTheMainBlockWithoutMenusAndScripts) {
  const QString body = ManualPageBody(QString::fromStdString(SitePage("Front", "text")));
  EXPECT_TRUE(body.contains("<h1>Front</h1>"));
  EXPECT_FALSE(body.contains("navbar"));
  EXPECT_FALSE(body.contains("SCRIPT TEXT"));
  EXPECT_FALSE(body.contains("MkDocs"));
  EXPECT_TRUE(ManualPageBody("<p>plain</p>").contains("<p>plain</p>")) << "a page without a main block";
}

TEST_F(HelpFallbackTest, WithoutTheWebViewTheTextWindowShowsTheManualAndFollowsLinks) {
  EXPECT_FALSE(ManualBrowserAvailable());
  const test::TempDir dir;
  const auto site = std::filesystem::canonical(dir.path());
  test::WriteFile(site / "index.html", SitePage("Front", "The front page."));
  test::WriteFile(site / "second.html", SitePage("Second", "The second page."));

  OpenManualFolder(site, "Quorix User Manual");
  TTextHelpWindow* w = TextManualWindow();
  ASSERT_NE(w, nullptr) << "a help window, not a line on stderr";
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(ShownManualWindow(), w);
  EXPECT_EQ(w->windowTitle(), "Quorix User Manual");
  EXPECT_EQ(w->PageTitle(), "Front");
  EXPECT_EQ(AddressDialog(), nullptr);
  const QString text = w->Browser->toPlainText();
  EXPECT_TRUE(text.contains("The front page."));
  EXPECT_FALSE(text.contains("SCRIPT TEXT"));
  EXPECT_FALSE(text.contains("var menu"));
  // The chapters of the site's menu, each once; the search entry is no chapter.
  ASSERT_EQ(w->Chapters->count(), 2);
  EXPECT_EQ(w->Chapters->item(0)->text(), "Home");
  EXPECT_EQ(w->Chapters->item(1)->text(), "The second chapter");
  EXPECT_FALSE(w->BackBtn->isEnabled());

  w->Chapters->setCurrentRow(1);
  emit w->Chapters->itemActivated(w->Chapters->item(1));
  EXPECT_EQ(w->PageTitle(), "Second");
  EXPECT_TRUE(w->BackBtn->isEnabled());
  w->BackBtn->click();
  EXPECT_EQ(w->PageTitle(), "Front");
  EXPECT_TRUE(w->FwdBtn->isEnabled());
  w->Browser->setSource(QUrl::fromLocalFile(QString::fromStdString((site / "second.html").string())));
  w->HomeBtn->click();
  EXPECT_EQ(w->PageTitle(), "Front") << "Contents goes to the front page";

  // Inside the screen's available area.
  const QRect work = w->screen()->availableGeometry();
  EXPECT_TRUE(work.contains(w->frameGeometry())) << "help window outside the screen";
}

TEST_F(HelpFallbackTest, AFrontPageThatCannotBeReadGivesTheAddressToCopy) {
  const test::TempDir dir;
  OpenManualFolder(dir.path() / "no-site", "Quorix User Manual");
  TAddressDialog* d = AddressDialog();
  ASSERT_NE(d, nullptr) << "the user sees the address, not only a line on stderr";
  EXPECT_TRUE(d->Address->text().endsWith("no-site/index.html")) << d->Address->text().toStdString();
  EXPECT_TRUE(d->Address->isReadOnly());
  d->CopyBtn->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), d->Address->text());
  const QPointer<TAddressDialog> alive(d);
  QTest::keyClick(d, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(!alive || !alive->isVisible()) << "Escape closes the dialog";
}

// The manual of this build (when the build made one) opens on its front page.
TEST_F(HelpFallbackTest, TheBuiltManualOpensOnItsFrontPage) {
  const std::filesystem::path manual = FindManualFolder("Quorix");
  if (manual.empty()) GTEST_SKIP() << "this build has no manual";
  ShowManual(nullptr);
  TTextHelpWindow* w = TextManualWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->PageTitle(), "Quorix User Manual");
  EXPECT_GT(w->Chapters->count(), 10);
}

}  // namespace
}  // namespace quorix
