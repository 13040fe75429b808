#pragma once
// The error list behind the error box: reporters on any thread queue prefixed lines; the owner of
// the box (a window, the CLI, a test) is told that lines wait and drains them on its own thread.
// Messages "shown to the user" go through ShowMessage, which the application routes to its face.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

// Queues "ERROR: " + text.
void ReportError(std::string_view text);
// Queues "WARNING: " + text, only while warnings are switched on (settings "Syslog"/"ShowWarning").
void ReportWarning(std::string_view text);

class TErrorList {
 public:
  static void SetShowWarning(bool on);
  static bool ShowWarning();
  // Called (on the reporting thread) after each queued line; the owner posts itself a wake-up.
  static void SetListener(std::function<void()> listener);
  // Removes and returns every pending line in order.
  static std::vector<std::string> TakeAll();
  static size_t PendingCount();
};

// A message the user must see (a message box in the desktop program, stderr in the CLI).
// Without a handler the messages are kept and can be taken with TakeShownMessages (tests).
void ShowMessage(std::string_view text);
// Returns the handler it replaces, so work that must not show dialogs can take the messages for a
// while and give the handler back.
std::function<void(const std::string&)> SetShowMessageHandler(
    std::function<void(const std::string&)> handler);
std::vector<std::string> TakeShownMessages();

}  // namespace quorix
