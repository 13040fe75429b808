// The manual's window. The web view needs a real X display, so the check runs in a child process
// under xvfb-run (with the sandbox off, as tests run as root); without an X server it is skipped.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>

#include "help/gui/help_window.h"
#include "help/manual_server.h"
#include "support/test_support.h"

#ifdef QUORIX_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace quorix {
namespace {

// The child process finds this variable in its environment and takes the RunInChild branch, so the
// same test binary run again under xvfb-run does the work instead of starting yet another child.
constexpr const char* kChildFlag = "QUORIX_XVFB_CHILD";
// The child prints this marker before anything else. The parent looks for it in the merged output
// to tell an X server that never started (skip) from a child that ran and failed.
constexpr const char* kChildStarted = "[help window child started]";

// This test lies outside the web-engine #ifdef, so it runs in every build: an empty address is
// refused with false.
TEST(HelpWindow, EmptyAddressIsNotShown) { EXPECT_FALSE(ShowManualWindow("", "Quorix User Manual")); }

#ifdef QUORIX_HAVE_WEBENGINE

// As root, Chromium's sandbox ends the whole program; the manual must go to the default browser
// then, unless the user switched the sandbox off.
TEST(HelpWindow, AsRootTheWebViewNeedsTheSandboxSwitchedOff) {
  // Only the effective user id decides whether the sandbox would refuse.
  if (geteuid() != 0) GTEST_SKIP() << "only as root";
  // Either variable would change the answers below, so the test skips rather than overwrite what
  // the environment already set.
  if (std::getenv("QTWEBENGINE_DISABLE_SANDBOX") || std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"))
    GTEST_SKIP() << "the sandbox is already configured in this environment";
  // As root with neither variable set, no browser is available and ShowManualWindow refuses
  // without building a window.
  EXPECT_FALSE(ManualBrowserAvailable());
  EXPECT_FALSE(ShowManualWindow("http://127.0.0.1:1/index.html", "Quorix User Manual"));
  EXPECT_EQ(ManualWindow(), nullptr) << "no web view was made";
  // DISABLE_SANDBOX counts only with the value "1": "1" makes the view available, while "0" leaves
  // it unavailable. The variable's presence alone is not enough.
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  EXPECT_TRUE(ManualBrowserAvailable());
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "0", 1);
  EXPECT_FALSE(ManualBrowserAvailable());
  // Each variable is removed before the next one is checked, so every check sees one variable
  // only. The last unsetenv restores the state the skip checks found.
  unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  // "--no-sandbox" is accepted as one flag among others in the Chromium flags.
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 1);
  EXPECT_TRUE(ManualBrowserAvailable());
  unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

// Waits for the window's next finished page load; false after `seconds`.
bool WaitForLoad(THelpWindow* window, bool& ok, int seconds = 60) {
  // The spy records only PageLoaded signals emitted after it exists. Each caller therefore starts
  // a navigation just before calling, and wait() runs the event loop until that load finishes.
  QSignalSpy spy(window, &THelpWindow::PageLoaded);
  if (!spy.wait(seconds * 1000)) return false;
  // The signal's first argument is the load's success flag. On a timeout `ok` keeps its old value.
  ok = spy.takeFirst().at(0).toBool();
  return true;
}

void RunInChild() {
  // The output is flushed at once so the marker reaches the parent's pipe even if the child dies
  // later.
  std::printf("%s\n", kChildStarted);
  std::fflush(stdout);
  const test::TempDir dir;
  // The path is made canonical so the folder handed to the server matches the one the server
  // compares against.
  const auto site = std::filesystem::canonical(dir.path());
  test::WriteFile(site / "index.html",
                  "<html><head><title>Quorix test front page</title></head>"
                  "<body><h1>Front</h1><a id='next' href='second.html'>next</a></body></html>");
  test::WriteFile(site / "second.html", "<html><head><title>Second page</title></head><body>2</body></html>");

  // With the web engine built in and usable, opening the folder builds the THelpWindow that
  // ManualWindow returns.
  OpenManualFolder(site, "Quorix User Manual");
  THelpWindow* window = ManualWindow();
  ASSERT_NE(window, nullptr) << "the web view was built in";
  bool ok = false;
  ASSERT_TRUE(WaitForLoad(window, ok)) << "the front page did not load in time";
  EXPECT_TRUE(ok);
  EXPECT_EQ(window->Browser->title(), "Quorix test front page");
  EXPECT_EQ(window->windowTitle(), "Quorix User Manual");
  EXPECT_TRUE(window->isVisible());
  // Home equals the program-wide server's address for index.html. This shows the page came over
  // HTTP and not from a file URL.
  EXPECT_EQ(window->Home().toStdString(), ManualUrl("index.html")) << "served, and it is the front page";
  // A fresh window has no history, so both Back and Forward start disabled.
  EXPECT_FALSE(window->BackBtn->isEnabled());
  EXPECT_FALSE(window->FwdBtn->isEnabled());

  window->NavigateTo(QString::fromStdString(ManualUrl("second.html")));
  ASSERT_TRUE(WaitForLoad(window, ok));
  EXPECT_EQ(window->Browser->title(), "Second page");
  EXPECT_TRUE(window->BackBtn->isEnabled());
  window->BackBtn->click();
  ASSERT_TRUE(WaitForLoad(window, ok));
  EXPECT_EQ(window->Browser->title(), "Quorix test front page");
  EXPECT_TRUE(window->FwdBtn->isEnabled());
  // The Forward load is waited for but not checked. Each WaitForLoad uses up one load, so Home's
  // load below is not mistaken for this one.
  window->FwdBtn->click();
  ASSERT_TRUE(WaitForLoad(window, ok));
  window->HomeBtn->click();
  ASSERT_TRUE(WaitForLoad(window, ok));
  EXPECT_EQ(window->Browser->title(), "Quorix test front page") << "Contents goes to the front page";

  // The manual of this build, when the build made one.
  const std::filesystem::path manual = FindManualFolder("Quorix");
  if (manual.empty()) {
    std::printf("the built manual was not found; only the test site was loaded\n");
    return;
  }
  // The second OpenManualFolder below reuses the same window, and one more load is awaited on it.
  window->ResetHome();
  OpenManualFolder(manual, "Quorix User Manual");
  ASSERT_TRUE(WaitForLoad(window, ok));
  EXPECT_TRUE(ok);
  // The check uses contains, not equality, because the built front page's title may carry more
  // than the manual's name.
  EXPECT_TRUE(window->Browser->title().contains("Quorix User Manual"))
      << window->Browser->title().toStdString();
}

TEST(HelpWindowXvfb, LoadsTheFrontPageAndReadsItsTitle) {
  if (std::getenv(kChildFlag)) {
    RunInChild();
    return;
  }
  // The parent searches PATH for xvfb-run. Without it there is no X server to start, so the test
  // skips.
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed: the help window needs an X server";
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kChildFlag, "1");
  // "xcb" makes the child use the X platform plugin whatever platform the parent was given.
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");  // tests run as root, where Chromium's sandbox refuses
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // "-a" lets xvfb-run pick a free display, and "-s" hands the screen size to the server. The
  // filter makes the child run only this suite, which is why the parent expects exactly "1 test"
  // to pass.
  child.start(xvfbRun, {"-a", "-s", "-screen 0 1600x1000x24", QCoreApplication::applicationFilePath(),
                        "--gtest_filter=HelpWindowXvfb.*"});
  ASSERT_TRUE(child.waitForStarted(10000));
  // The wait is 240000 ms, which is 4 minutes. On a timeout the child is killed and reaped before
  // failing, and its output so far is shown.
  if (!child.waitForFinished(240000)) {
    child.kill();
    child.waitForFinished();
    FAIL() << "the help window did not finish in 4 minutes:\n" << child.readAll().toStdString();
  }
  const std::string out = child.readAll().toStdString();
  // A missing marker means the child never reached RunInChild, so xvfb-run itself failed.
  if (out.find(kChildStarted) == std::string::npos)
    GTEST_SKIP() << "no X server could be started under xvfb-run:\n" << out;
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
  EXPECT_EQ(child.exitCode(), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

#endif

}  // namespace
}  // namespace quorix
