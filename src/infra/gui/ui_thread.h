#pragma once
// Reaching the UI thread from any thread. Core objects report from worker threads (lines for the
// error box, a loaded plate, questions to the user); widgets may only be touched on the UI thread.

#include <functional>

namespace quorix {

// True on the thread that runs the application's event loop.
bool OnUiThread();
// Runs `fn` on the UI thread once the event loop gets there, in the order posted. Any thread.
void PostToUiThread(std::function<void()> fn);
// Runs `fn` on the UI thread and returns when it has run (at once when called there). Used for
// questions a worker needs answered; never call it while the UI thread waits for this thread.
void RunOnUiThreadAndWait(const std::function<void()>& fn);

}  // namespace quorix
