/*
 * Thin helpers over QMetaObject::invokeMethod on the application object; without an application
 * object both posting functions return and fn never runs.
 */
#include "infra/gui/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace quorix {

bool OnUiThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void PostToUiThread(std::function<void()> fn) {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void RunOnUiThreadAndWait(const std::function<void()>& fn) {
  // Called directly here, because a blocking queued call to the caller's own thread would never
  // return.
  if (OnUiThread()) {
    fn();
    return;
  }
  auto* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

}  // namespace quorix
