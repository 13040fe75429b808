#pragma once
// How the desktop program shows the core's messages and asks its questions. Attended, a message
// is a message box and a question a Yes/No box, shown on the UI thread whichever thread asked.
// Unattended (screenshots, tests, a program started to write a file), nothing waits for a person:
// messages go to stderr and the error box, and questions take their silent answer.

#include <functional>
#include <string>

class QWidget;

namespace quorix {

// Routes ShowMessage (infra/error_list.h) to the face; call once the application object exists.
void InstallMessageFace();
void SetUnattended(bool on);
bool Unattended();

// Yes/No question on the UI thread (from any thread). Unattended: `silentAnswer`.
bool AskYesNo(const std::string& question, bool silentAnswer, QWidget* parent = nullptr);
// Answers every question instead of a box (tests answer and record them); empty: boxes again.
void SetAnswerHandler(std::function<bool(const std::string& question)> handler);

}  // namespace quorix
