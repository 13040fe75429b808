/*
 * A precise timer keeps the largest amount by which the gap between two firings exceeds the
 * period; at 5 ms, a 42 ms gap records 37 ms. Start measures the first gap from the clock's start.
 */
#include "infra/gui/ui_stall_monitor.h"

#include <QTimer>
#include <algorithm>

namespace quorix {

TUiStallMonitor::TUiStallMonitor(QObject* parent, int periodMs) : QObject(parent), periodMs_(periodMs) {
  timer_ = new QTimer(this);
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(periodMs_);
  connect(timer_, &QTimer::timeout, this, [this] {
    const qint64 now = clock_.nsecsElapsed();
    longestMs_ = std::max(longestMs_, (now - lastNs_) / 1e6 - periodMs_);
    lastNs_ = now;
  });
}

void TUiStallMonitor::Start() {
  clock_.start();
  lastNs_ = 0;
  timer_->start();
}

void TUiStallMonitor::Stop() { timer_->stop(); }

}  // namespace quorix
