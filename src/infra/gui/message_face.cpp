/*
 * Holds the unattended switch and the test answer handler, and routes the core's messages to
 * stderr plus the error list when unattended, else to a message box posted to the UI thread.
 * AskYesNo runs on the UI thread and waits: the answer handler first, then the silent answer when
 * unattended, then a Yes/No box.
 */
#include "infra/gui/message_face.h"

#include <QApplication>
#include <QMessageBox>
#include <atomic>
#include <cstdio>

#include "infra/error_list.h"
#include "infra/gui/ui_thread.h"

namespace quorix {

namespace {
std::atomic<bool> gUnattended{false};
std::function<bool(const std::string&)> gAnswerHandler;  // UI thread only

QWidget* DialogParent(QWidget* parent) { return parent ? parent->window() : QApplication::activeWindow(); }
}  // namespace

void SetUnattended(bool on) { gUnattended = on; }
bool Unattended() { return gUnattended; }

void InstallMessageFace() {
  SetShowMessageHandler([](const std::string& text) {
    if (Unattended()) {
      std::fprintf(stderr, "%s\n", text.c_str());
      ReportError(text);
      return;
    }
    // A message box never blocks the reporting thread: it is shown when the UI thread gets there.
    PostToUiThread([text] {
      QMessageBox::information(DialogParent(nullptr), QApplication::applicationDisplayName(),
                               QString::fromStdString(text));
    });
  });
}

void SetAnswerHandler(std::function<bool(const std::string& question)> handler) {
  gAnswerHandler = std::move(handler);
}

// yes starts as silentAnswer and keeps it when unattended without a handler, and also when no
// application object exists, since RunOnUiThreadAndWait then returns without running the lambda.
bool AskYesNo(const std::string& question, bool silentAnswer, QWidget* parent) {
  bool yes = silentAnswer;
  RunOnUiThreadAndWait([&] {
    if (gAnswerHandler) {
      yes = gAnswerHandler(question);
      return;
    }
    if (Unattended()) return;
    yes = QMessageBox::question(DialogParent(parent), QApplication::applicationDisplayName(),
                                QString::fromStdString(question),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  });
  return yes;
}

}  // namespace quorix
