// The desktop program in a real X server: started on a plate folder, closed through the window
// system once the plate is loaded; it must exit 0 and have stored the plate under "State".

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../dna_plate.h"
#include "infra/ini_file.h"
#include "main/browser_settings.h"
#include "support/test_support.h"

#ifdef QUORIX_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace quorix {
namespace {

using namespace std::chrono_literals;

#ifdef QUORIX_HAVE_X11

// Polls done every 50 ms until it holds or the limit passes, then asks once more, so a condition
// met during the last sleep still counts.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// Concatenates every file in folder, in directory order. A missing folder yields an empty string,
// so a search in it simply fails until the log appears.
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

// A top-level window whose name contains `part`, searched breadth-first.
Window FindWindow(Display* d, Window w, const std::string& part) {
  // Checks w's own name first, then recurses into each child in turn and stops at the first match.
  // 0 means nothing was found, which is also the result when XQueryTree fails.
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
  // The close request is a WM_PROTOCOLS client message whose first long is the WM_DELETE_WINDOW
  // atom, sent straight to the program's window.
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  // Flushes so the event leaves before the test blocks waiting for the program to finish.
  XFlush(d);
}

TEST(DesktopSession, ClosedThroughTheWindowSystemItStoresThePlateAndExitsZero) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
  int number = 77;
  while (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock") && number < 200) ++number;
  // Uses the first display number from 77 that has no X lock file in /tmp, stopping at 200. With
  // :77 taken, for example, Xvfb runs on :78.
  const std::string display = ":" + std::to_string(number);
  QProcess server;
  server.start(xvfb, {QString::fromStdString(display), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
  ASSERT_TRUE(server.waitForStarted(5000));
  const std::filesystem::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
  // waitForStarted only says the process launched; the server takes connections once its socket
  // file exists.
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(socket); }, 10s)) << "Xvfb did not start";

  test::TempDir home;
  const auto plate = home.path() / "SessionPlate";
  std::filesystem::create_directories(plate);
  test::WriteDnaPlate(plate);

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Without these two removals the program could follow an inherited platform choice instead of
  // the new X server named in DISPLAY.
  env.remove("QT_QPA_PLATFORM");
  env.remove("WAYLAND_DISPLAY");
  env.insert("DISPLAY", QString::fromStdString(display));
  // Settings, the log and the stored plate all go to the temporary folder, which the test reads
  // back at the end.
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
  // EXPECT rather than ASSERT, so a plate that never loaded still lets the test close the window
  // and stop both processes.
  EXPECT_TRUE(loaded) << program.readAllStandardError().toStdString();
  ASSERT_NE(w, 0u) << "no window named Quorix";
  SendDeleteWindow(d, w);
  // Waits up to 30 s. The display is closed, a hung program is killed and Xvfb is stopped, all
  // before the assertion, so a failure returns with no process left running.
  const bool ended = program.waitForFinished(30000);
  XCloseDisplay(d);
  if (!ended) program.kill();
  server.terminate();
  server.waitForFinished(5000);
  ASSERT_TRUE(ended);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  TIniFile ini(home.path() / "quorix.ini");
  // The plate folder must be stored as Plate0 under the state section of quorix.ini.
  EXPECT_EQ(ini.ReadString(kStateSection, "Plate0", ""), plate.string());
}

#else

TEST(DesktopSession, ClosedThroughTheWindowSystemItStoresThePlateAndExitsZero) {
  GTEST_SKIP() << "built without X11 headers (libx11-dev)";
}

#endif

}  // namespace
}  // namespace quorix
