// The error box window, the progress window and the work queue, on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "infra/error_box.h"
#include "infra/error_list.h"
#include "infra/gui/error_box_window.h"
#include "infra/gui/progress_dialog.h"
#include "infra/gui/work_queue.h"
#include "infra/ini_file.h"
#include "infra/syslog.h"
#include "support/test_support.h"

namespace quorix {
namespace {

void ProcessUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
}

TEST(ErrorBoxWindow, LinesFromAnotherThreadReachTheMemoInOrder) {
  test::TempDir dir;
  TIniFile ini(dir.path() / "q.ini");
  TSyslog log([p = dir.path()] { return p; }, {});
  TErrorList::TakeAll();
  TErrorBox box(&ini, log);
  TErrorBoxWindow w(box);
  w.SetShowOnLines(false);
  std::thread t([] {
    for (int i = 0; i < 3; ++i) ReportError("line " + std::to_string(i));
  });
  t.join();
  EXPECT_TRUE(w.Memo()->toPlainText().isEmpty());  // nothing until the UI thread runs
  ProcessUntil([&] { return w.Memo()->toPlainText().count('\n') == 2; });
  EXPECT_EQ(w.Memo()->toPlainText(), "ERROR: line 0\nERROR: line 1\nERROR: line 2");
  // The flags are stored at once.
  w.findChild<QAbstractButton*>("SaveLog")->click();
  EXPECT_TRUE(box.GetSaveLog());
  EXPECT_TRUE(ini.ReadBool(TErrorBox::kSection, "SaveLog", false));
  w.findChild<QPushButton*>("Clear")->click();
  ProcessUntil([&] { return w.Memo()->toPlainText().isEmpty(); });
  EXPECT_TRUE(w.Memo()->toPlainText().isEmpty());
}

TEST(ProgressDialog, CancelAsksTheWorkToStopOnce) {
  TProgressDialog d;
  int cancels = 0;
  d.SetOnCancel([&] { ++cancels; });
  d.SetText("Loading the Plate...");
  d.SetBar(500);
  EXPECT_EQ(d.Bar(), 500);
  d.show();
  d.CancelButton()->click();
  EXPECT_EQ(d.CancelButton()->text(), "Cancelling...");
  EXPECT_FALSE(d.CancelButton()->isEnabled());
  d.close();  // closing asks again only while the button is enabled
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(d.isVisible());  // the window goes when the work has ended, not on a close
  d.ResetCancel(true);
  EXPECT_EQ(d.CancelButton()->text(), "Cancel");
  d.close();
  EXPECT_EQ(cancels, 2);
}

TEST(WorkQueue, UiThreadKeepsRunningWhileAJobWorksAndDoneRunsThere) {
  TWorkQueue queue;
  queue.SetProgressDelay(-1);
  QObject owner;
  std::atomic<bool> release{false};
  Qt::HANDLE jobThread = nullptr, doneThread = nullptr;
  std::string error = "not called";
  queue.Submit(
      &owner, "work",
      [&](TProgress& p) {
        jobThread = QThread::currentThreadId();
        p.SetPosition(0.5);
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [&](const std::string& e) {
        doneThread = QThread::currentThreadId();
        error = e;
      });
  EXPECT_FALSE(queue.IsIdle());
  EXPECT_TRUE(queue.HasWork(&owner));
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++ticks == 5) release = true;
  });
  timer.start(5);
  queue.WaitIdle();
  EXPECT_GE(ticks, 5);  // the timer ran while the job held its thread
  EXPECT_TRUE(error.empty());
  EXPECT_NE(jobThread, QThread::currentThreadId());
  EXPECT_EQ(doneThread, QThread::currentThreadId());
  EXPECT_FALSE(queue.HasWork(&owner));
}

TEST(WorkQueue, FailuresReachDoneAndCancellingAnOwnerDropsItsJobs) {
  TWorkQueue queue;
  queue.SetProgressDelay(-1);
  QObject a, b;
  std::vector<std::string> log;
  queue.Submit(
      &a, "a1", [](TProgress&) { throw std::runtime_error("Bad FCS File"); },
      [&](const std::string& e) { log.push_back("a1:" + e); });
  queue.WaitIdle();
  ASSERT_EQ(log, (std::vector<std::string>{"a1:Bad FCS File"}));

  std::atomic<bool> started{false};
  queue.Submit(
      &a, "a2",
      [&](TProgress& p) {
        started = true;
        while (!p.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [&](const std::string&) { log.push_back("a2"); });
  queue.Submit(
      &a, "a3", [](TProgress&) {}, [&](const std::string&) { log.push_back("a3"); });
  queue.Submit(
      &b, "b1", [](TProgress&) {}, [&](const std::string&) { log.push_back("b1"); });
  ProcessUntil([&] { return started.load(); });
  queue.CancelOwner(&a);
  EXPECT_FALSE(queue.HasWork(&a));
  queue.WaitIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"a1:Bad FCS File", "b1"}));
}

}  // namespace
}  // namespace quorix
