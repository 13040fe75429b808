#pragma once
// Measures how long the UI thread goes without running its event loop: a timer that should fire
// every few milliseconds notes the longest gap between two firings.

#include <QElapsedTimer>
#include <QObject>

class QTimer;

namespace quorix {

class TUiStallMonitor : public QObject {
  Q_OBJECT

 public:
  explicit TUiStallMonitor(QObject* parent = nullptr, int periodMs = 5);
  void Start();
  void Stop();
  void Reset() { longestMs_ = 0; }
  // The longest time beyond the period that the timer was late, in milliseconds.
  double LongestStallMs() const { return longestMs_; }

 private:
  QTimer* timer_;
  QElapsedTimer clock_;
  int periodMs_;
  qint64 lastNs_ = 0;
  double longestMs_ = 0;
};

}  // namespace quorix
