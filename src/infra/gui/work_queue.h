#pragma once
// Long work of the windows (loading a plate, fitting every well, clustering) runs here, one job at
// a time on a thread of its own, so the UI thread keeps repainting and answering while it runs.
// Jobs run in the order they were submitted and share the program's worker pool, which serves one
// run at a time. A job must not touch widgets; its `done` callback runs on the UI thread. While a
// job runs longer than a moment, a progress window over the owner's window shows its progress.

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "infra/multi_thread.h"
#include "infra/progress.h"

class QTimer;
class QWidget;

namespace quorix {

class TProgressDialog;

class TWorkQueue : public QObject {
  Q_OBJECT

 public:
  using TJob = std::function<void(TProgress& progress)>;
  // Empty text: the job ended normally; otherwise the message of what it threw.
  using TDone = std::function<void(const std::string& error)>;

  // The first queue made becomes the program's queue (Instance).
  explicit TWorkQueue(QObject* parent = nullptr);
  // Cancels the running job, drops the queued ones and waits for the thread.
  ~TWorkQueue() override;
  static TWorkQueue* Instance();

  // Queues `job` for `owner` (a widget; its window carries the progress window). `title` is the
  // progress window's caption.
  void Submit(QObject* owner, const std::string& title, TJob job, TDone done = {});
  // No job queued, running, or waiting for its `done` call.
  bool IsIdle() const;
  // Whether `owner` has a job queued or running.
  bool HasWork(const QObject* owner) const;
  // Drops the owner's queued jobs, cancels its running one and returns once that has ended (the
  // UI keeps running meanwhile). Their `done` callbacks are not called.
  void CancelOwner(const QObject* owner);
  // Returns once every job has ended and its `done` has run (events are processed meanwhile).
  void WaitIdle();

  // The program's worker pool, for jobs that split their work.
  TMultiThread& Pool() { return pool_; }
  // Delay before the progress window appears (ms); negative: never (screenshots, tests).
  void SetProgressDelay(int ms) { progressDelay_ = ms; }
  TProgressDialog* Dialog() const;

 signals:
  void BusyChanged(bool busy);

 private:
  struct TEntry {
    uint64_t Id = 0;
    const QObject* Owner = nullptr;
    QPointer<QObject> OwnerGuard;
    std::string Title;
    TJob Job;
    TDone Done;
  };
  class TFace;
  void ThreadLoop();
  void Finished(uint64_t id, const std::string& error);
  void StartProgress(const QPointer<QObject>& owner, const std::string& title);
  void EndProgress();

  TMultiThread pool_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<TEntry> queue_;
  uint64_t nextId_ = 1;
  uint64_t runningId_ = 0;
  const QObject* runningOwner_ = nullptr;
  TProgress* runningProgress_ = nullptr;
  int pending_ = 0;  // submitted and not yet finished on the UI thread (UI thread only)
  bool stop_ = false;
  std::vector<uint64_t> dropped_;  // ids whose done callbacks are not called (UI thread only)
  QPointer<TProgressDialog> dialog_;
  QTimer* showTimer_ = nullptr;
  int progressDelay_ = 300;
  std::thread thread_;
};

}  // namespace quorix
