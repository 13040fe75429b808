// The desktop program in a real X server: started on a plate folder, closed through the window
// system once the plate is loaded; it must exit 0 and have stored the plate under "State". And a
// plate opened through the open dialog with the keyboard alone.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "browser/browser_settings.h"
#include "infra/ini_file.h"
#include "plate_analysis/dna_plate.h"
#include "support/test_support.h"

#ifdef QUORIX_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif
#ifdef QUORIX_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace quorix {
namespace {

using namespace std::chrono_literals;

#ifdef QUORIX_HAVE_X11

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

std::string ReadAll(const std::filesystem::path& folder) {
  std::string text;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return text;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::ifstream in(e.path());
    std::stringstream s;
    s << in.rdbuf();
    text += s.str();
  }
  return text;
}

// Windows of the program come and go while the tree is walked (tool tips, pop-ups): a request on a
// window that is gone fails with BadWindow, which Xlib's default handler turns into an exit.
int IgnoreGoneWindows(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow) return 0;
  char text[256] = {};
  XGetErrorText(d, e->error_code, text, sizeof text);
  ADD_FAILURE() << "X error: " << text;
  return 0;
}

// A top-level window whose name contains `part`, searched breadth-first.
Window FindWindow(Display* d, Window w, const std::string& part) {
  XSetErrorHandler(IgnoreGoneWindows);
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool hit = std::string(name).find(part) != std::string::npos;
    XFree(name);
    if (hit) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = FindWindow(d, children[i], part);
  if (children) XFree(children);
  return found;
}

// What a window manager sends when the user closes a window.
void SendDeleteWindow(Display* d, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XFlush(d);
}

// An X server of the test's own on a display number that the server picks itself (tests run side
// by side, so a number chosen here from the lock files could be taken by the time it starts).
struct TXServer {
  QProcess process;
  std::string display;
  bool Start() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) return false;
    process.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
    if (!process.waitForStarted(5000)) return false;
    QByteArray line;
    if (!WaitFor(
            [&] {
              process.waitForReadyRead(100);
              line += process.readAllStandardOutput();
              return line.contains('\n');
            },
            10s))
      return false;
    bool ok = false;
    const int number = line.trimmed().toInt(&ok);
    if (!ok) return false;
    display = ":" + std::to_string(number);
    return true;
  }
  ~TXServer() {
    process.terminate();
    process.waitForFinished(5000);
  }
};

TEST(DesktopSession, ClosedThroughTheWindowSystemItStoresThePlateAndExitsZero) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty())
    GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
  TXServer x;
  ASSERT_TRUE(x.Start()) << "Xvfb did not start";
  const std::string display = x.display;

  test::TempDir home;
  const auto plate = home.path() / "SessionPlate";
  std::filesystem::create_directories(plate);
  test::WriteDnaPlate(plate);

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.remove("WAYLAND_DISPLAY");
  env.insert("DISPLAY", QString::fromStdString(display));
  env.insert("QUORIX_HOME", QString::fromStdString(home.path().string()));
  program.setProcessEnvironment(env);
  program.start(QUORIX_DESKTOP_PATH, {QString::fromStdString(plate.string())});
  ASSERT_TRUE(program.waitForStarted(5000));

  // The tab caption names the plate once it is loaded; the program logs the caption it set.
  const bool loaded = WaitFor(
      [&] {
        return ReadAll(home.path() / "log").find("Plate SessionPlate opened from") != std::string::npos;
      },
      60s);
  Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  Window w = 0;
  WaitFor([&] { return (w = FindWindow(d, DefaultRootWindow(d), "Quorix")) != 0; }, 10s);
  EXPECT_TRUE(loaded) << program.readAllStandardError().toStdString();
  ASSERT_NE(w, 0u) << "no window named Quorix";
  SendDeleteWindow(d, w);
  const bool ended = program.waitForFinished(30000);
  XCloseDisplay(d);
  if (!ended) program.kill();
  ASSERT_TRUE(ended);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  TIniFile ini(home.path() / "quorix.ini");
  EXPECT_EQ(ini.ReadString(kStateSection, "Plate0", ""), plate.string());
}

#ifdef QUORIX_HAVE_XTEST

// Presses and releases one key through the test extension, with Shift or Alt held when asked.
void Key(Display* d, KeySym sym, bool shift = false, bool alt = false) {
  const KeyCode code = XKeysymToKeycode(d, sym);
  const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L), altCode = XKeysymToKeycode(d, XK_Alt_L);
  if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
  if (alt) XTestFakeKeyEvent(d, altCode, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (alt) XTestFakeKeyEvent(d, altCode, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(15ms);
}

// Types text on the server's keyboard map: a character that is the shifted symbol of its key
// is typed with Shift.
void Type(Display* d, const std::string& text) {
  for (char ch : text) {
    const KeySym sym = ch == '/'   ? XK_slash
                       : ch == '-' ? XK_minus
                       : ch == '_' ? XK_underscore
                       : ch == '.' ? XK_period
                                   : XStringToKeysym(std::string(1, ch).c_str());
    ASSERT_NE(sym, NoSymbol) << "no key for " << ch;
    const KeyCode code = XKeysymToKeycode(d, sym);
    ASSERT_NE(code, 0) << "no key for " << ch;
    Key(d, sym, XkbKeycodeToKeysym(d, code, 0, 0) != sym);
  }
}

// Gives the keyboard focus to a window once it is mapped: focusing a window that is not viewable
// yet is an X protocol error, which would end the test.
bool Focus(Display* d, Window w) {
  const bool viewable = WaitFor(
      [&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, w, &a) != 0 && a.map_state == IsViewable;
      },
      10s);
  if (!viewable) return false;
  std::this_thread::sleep_for(200ms);  // the program settles its own focus first
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  std::this_thread::sleep_for(200ms);
  return true;
}

TEST(DesktopSession, APlateOpensThroughTheOpenDialogWithTheKeyboardAlone) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty())
    GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
  TXServer x;
  ASSERT_TRUE(x.Start()) << "Xvfb did not start";
  test::TempDir home;
  const auto plate = home.path() / "KeyboardPlate";
  std::filesystem::create_directories(plate);
  test::WriteDnaPlate(plate);

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.remove("WAYLAND_DISPLAY");
  env.insert("DISPLAY", QString::fromStdString(x.display));
  env.insert("QUORIX_HOME", QString::fromStdString(home.path().string()));
  program.setProcessEnvironment(env);
  program.start(QUORIX_DESKTOP_PATH, {});
  ASSERT_TRUE(program.waitForStarted(5000));
  Display* d = XOpenDisplay(x.display.c_str());
  ASSERT_NE(d, nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(d, &event, &error, &major, &minor)) << "the X server has no test extension";
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = FindWindow(d, DefaultRootWindow(d), "Quorix")) != 0; }, 20s));
  ASSERT_TRUE(Focus(d, w)) << "the main window never became viewable";

  // Alt+O: the plate window's "Open"; the dialog opens with its folder field selected.
  Key(d, XK_o, false, true);
  Window dialog = 0;
  ASSERT_TRUE(WaitFor([&] { return (dialog = FindWindow(d, DefaultRootWindow(d), "Open Plate")) != 0; }, 10s))
      << program.readAllStandardError().toStdString();
  ASSERT_TRUE(Focus(d, dialog)) << "the dialog never became viewable";
  Type(d, plate.string());
  Key(d, XK_Return);

  const bool loaded = WaitFor(
      [&] {
        return ReadAll(home.path() / "log").find("Plate KeyboardPlate opened from") != std::string::npos;
      },
      60s);
  EXPECT_TRUE(loaded) << program.readAllStandardError().toStdString();
  EXPECT_TRUE(std::filesystem::exists(plate / "INFO" / "PlateMap.csv"))
      << "the dialog's table became the plate map";
  SendDeleteWindow(d, w);
  const bool ended = program.waitForFinished(30000);
  XCloseDisplay(d);
  if (!ended) program.kill();
  ASSERT_TRUE(ended);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

#else

TEST(DesktopSession, APlateOpensThroughTheOpenDialogWithTheKeyboardAlone) {
  GTEST_SKIP() << "built without the X test extension (libxtst-dev)";
}

#endif

#else

TEST(DesktopSession, ClosedThroughTheWindowSystemItStoresThePlateAndExitsZero) {
  GTEST_SKIP() << "built without X11 headers (libx11-dev)";
}

TEST(DesktopSession, APlateOpensThroughTheOpenDialogWithTheKeyboardAlone) {
  GTEST_SKIP() << "built without X11 headers (libx11-dev)";
}

#endif

}  // namespace
}  // namespace quorix
