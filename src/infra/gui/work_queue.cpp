/*
 * Runs submitted jobs one at a time on one worker thread, taking them from a mutex-guarded deque
 * in submission order. Each job reports through a TFace that posts updates to the UI thread, where
 * a dialog modal to the owner's window appears after the delay. When a job ends, a queued call on
 * the UI thread clears the running record, hides the dialog and calls done, unless CancelOwner
 * dropped the job or its owner was destroyed. pending_ counts jobs from Submit to that call and
 * drives IsIdle and BusyChanged.
 */
#include "infra/gui/work_queue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "infra/gui/progress_dialog.h"

namespace quorix {

namespace {
TWorkQueue* gInstance = nullptr;
}

// The progress of the running job, shown by the queue's dialog on the UI thread.
class TWorkQueue::TFace : public TProgress {
 public:
  TFace(TWorkQueue* q, std::string_view title) : TProgress(title, 1, true), q_(q) {}

 protected:
  void ShowTitle(const std::string& title) override {
    Post([title](TProgressDialog& d) { d.SetTitle(QString::fromStdString(title)); });
  }
  void ShowText(const std::string& text) override {
    Post([text](TProgressDialog& d) { d.SetText(QString::fromStdString(text)); });
  }
  void ShowBar(int32_t position) override {
    Post([position](TProgressDialog& d) { d.SetBar(position); });
  }
  void ResetCancelButton() override {
    Post([](TProgressDialog& d) { d.ResetCancel(true); });
  }

 private:
  template <class F>
  void Post(F f) {
    TWorkQueue* q = q_;
    QMetaObject::invokeMethod(
        q,
        [q, f] {
          // The dialog may not exist, never made when the delay is negative or already deleted,
          // and then the update is dropped.
          if (q->dialog_) f(*q->dialog_);
        },
        Qt::QueuedConnection);
  }
  TWorkQueue* q_;
};

TWorkQueue::TWorkQueue(QObject* parent) : QObject(parent) {
  // Later queues leave the first one as the instance.
  if (!gInstance) gInstance = this;
  showTimer_ = new QTimer(this);
  showTimer_->setSingleShot(true);
  connect(showTimer_, &QTimer::timeout, this, [this] {
    // Shown only if a job still runs when the delay expires, so short jobs never flash a window.
    if (dialog_ && runningId_ != 0) dialog_->show();
  });
  thread_ = std::thread([this] { ThreadLoop(); });
}

TWorkQueue::~TWorkQueue() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
    queue_.clear();
    // Cancelling lets the running job stop at its next poll, so the join below does not wait for
    // it to finish its work.
    if (runningProgress_) runningProgress_->Cancel();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (gInstance == this) gInstance = nullptr;
  // dialog_ is null if the dialog was already destroyed elsewhere, and deleting null does nothing.
  delete dialog_.data();
}

TWorkQueue* TWorkQueue::Instance() { return gInstance; }

TProgressDialog* TWorkQueue::Dialog() const { return dialog_.data(); }

void TWorkQueue::Submit(QObject* owner, const std::string& title, TJob job, TDone done) {
  {
    std::lock_guard<std::mutex> g(lock_);
    TEntry e;
    e.Id = nextId_++;
    e.Owner = owner;
    e.OwnerGuard = owner;
    e.Title = title;
    e.Job = std::move(job);
    e.Done = std::move(done);
    queue_.push_back(std::move(e));
  }
  // pending_ belongs to the UI thread, so Submit is called there; only the step from zero to one
  // raises BusyChanged(true).
  if (++pending_ == 1) emit BusyChanged(true);
  wake_.notify_one();
}

bool TWorkQueue::IsIdle() const { return pending_ == 0; }

bool TWorkQueue::HasWork(const QObject* owner) const {
  std::lock_guard<std::mutex> g(lock_);
  if (runningId_ != 0 && runningOwner_ == owner) return true;
  return std::any_of(queue_.begin(), queue_.end(), [owner](const TEntry& e) { return e.Owner == owner; });
}

void TWorkQueue::CancelOwner(const QObject* owner) {
  uint64_t waitFor = 0;
  int dropped = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->Owner == owner) {
        it = queue_.erase(it);
        ++dropped;
      } else {
        ++it;
      }
    }
    // Recorded in dropped_ so its finishing call skips done, and the loop below waits until that
    // call removes the id.
    if (runningId_ != 0 && runningOwner_ == owner) {
      waitFor = runningId_;
      dropped_.push_back(waitFor);
      if (runningProgress_) runningProgress_->Cancel();
    }
  }
  pending_ -= dropped;
  if (dropped > 0 && pending_ == 0) emit BusyChanged(false);
  if (waitFor == 0) return;
  // The job ends when it next polls its progress, or when it is done.
  while (std::find(dropped_.begin(), dropped_.end(), waitFor) != dropped_.end())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TWorkQueue::WaitIdle() {
  while (!IsIdle()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TWorkQueue::ThreadLoop() {
  for (;;) {
    TEntry e;
    {
      std::unique_lock<std::mutex> g(lock_);
      // Wakes on stop_ or on new work; once stop_ is set the thread exits even with jobs left.
      wake_.wait(g, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      e = std::move(queue_.front());
      queue_.pop_front();
      runningId_ = e.Id;
      runningOwner_ = e.Owner;
    }
    // The progress lives on this thread's stack; runningProgress_ points at it only while the job
    // runs, set and cleared under the lock that Cancel callers take.
    TFace progress(this, e.Title);
    {
      std::lock_guard<std::mutex> g(lock_);
      runningProgress_ = &progress;
    }
    // Queued before any update the job posts, and queued calls to one object run in order, so the
    // dialog is set up before the first text or bar value.
    QMetaObject::invokeMethod(
        this, [this, owner = e.OwnerGuard, title = e.Title] { StartProgress(owner, title); },
        Qt::QueuedConnection);
    std::string error;
    try {
      e.Job(progress);
    } catch (const std::exception& ex) {
      error = ex.what();
      // An exception with an empty what() still gives non-empty text, because done treats empty
      // text as success.
      if (error.empty()) error = "Error";
    } catch (...) {
      error = "Unknown error";
    }
    {
      std::lock_guard<std::mutex> g(lock_);
      runningProgress_ = nullptr;
    }
    const uint64_t id = e.Id;
    QMetaObject::invokeMethod(
        this,
        [this, id, error, done = std::move(e.Done), guard = e.OwnerGuard] {
          {
            std::lock_guard<std::mutex> g(lock_);
            // The worker may already have started the next job and set runningId_ to its id, which
            // must not be cleared here.
            if (runningId_ == id) {
              runningId_ = 0;
              runningOwner_ = nullptr;
            }
          }
          const auto d = std::find(dropped_.begin(), dropped_.end(), id);
          const bool wasDropped = d != dropped_.end();
          if (wasDropped) dropped_.erase(d);
          EndProgress();
          // guard is null once the owner is destroyed, so done is skipped for a vanished owner.
          if (!wasDropped && done && guard) done(error);
          if (--pending_ == 0) emit BusyChanged(false);
        },
        Qt::QueuedConnection);
    if (stop_) return;
  }
}

void TWorkQueue::StartProgress(const QPointer<QObject>& owner, const std::string& title) {
  if (progressDelay_ < 0) return;
  // Modal to the owner's window: that window keeps repainting but takes no input meanwhile.
  auto* ownerWidget = qobject_cast<QWidget*>(owner.data());
  QWidget* parentWindow = ownerWidget ? ownerWidget->window() : nullptr;
  if (!dialog_) dialog_ = new TProgressDialog(parentWindow);
  // A dialog reused for another window's job is moved under that window; the flags are passed back
  // because setParent resets them.
  if (dialog_->parentWidget() != parentWindow) dialog_->setParent(parentWindow, dialog_->windowFlags());
  dialog_->setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
  dialog_->SetTitle(QString::fromStdString(title));
  dialog_->SetText(QString::fromStdString(title));
  dialog_->SetBar(0);
  dialog_->ResetCancel(true);
  dialog_->SetOnCancel([this] {
    std::lock_guard<std::mutex> g(lock_);
    if (runningProgress_) runningProgress_->Cancel();
  });
  showTimer_->start(progressDelay_);
}

void TWorkQueue::EndProgress() {
  showTimer_->stop();
  if (dialog_) dialog_->hide();
}

}  // namespace quorix
