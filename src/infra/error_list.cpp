#include "infra/error_list.h"

#include <atomic>
#include <mutex>

namespace quorix {

namespace {

struct ErrorListState {
  std::mutex lock;
  std::vector<std::string> lines;
  std::function<void()> listener;
  std::atomic<bool> showWarning{false};
};

ErrorListState& State() {
  static ErrorListState s;
  return s;
}

struct ShownState {
  std::mutex lock;
  std::vector<std::string> kept;
  std::function<void(const std::string&)> handler;
};

ShownState& Shown() {
  static ShownState s;
  return s;
}

void Queue(std::string line) {
  auto& s = State();
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.lines.push_back(std::move(line));
    listener = s.listener;
  }
  if (listener) listener();
}

}  // namespace

void ReportError(std::string_view text) { Queue("ERROR: " + std::string(text)); }

void ReportWarning(std::string_view text) {
  if (State().showWarning.load()) Queue("WARNING: " + std::string(text));
}

void TErrorList::SetShowWarning(bool on) { State().showWarning.store(on); }
bool TErrorList::ShowWarning() { return State().showWarning.load(); }

void TErrorList::SetListener(std::function<void()> listener) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.listener = std::move(listener);
}

std::vector<std::string> TErrorList::TakeAll() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  std::vector<std::string> out;
  out.swap(s.lines);
  return out;
}

size_t TErrorList::PendingCount() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.lines.size();
}

void ShowMessage(std::string_view text) {
  auto& s = Shown();
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard<std::mutex> g(s.lock);
    handler = s.handler;
    if (!handler) s.kept.emplace_back(text);
  }
  if (handler) handler(std::string(text));
}

std::function<void(const std::string&)> SetShowMessageHandler(
    std::function<void(const std::string&)> handler) {
  auto& s = Shown();
  std::lock_guard<std::mutex> g(s.lock);
  std::swap(s.handler, handler);
  return handler;
}

std::vector<std::string> TakeShownMessages() {
  auto& s = Shown();
  std::lock_guard<std::mutex> g(s.lock);
  std::vector<std::string> out;
  out.swap(s.kept);
  return out;
}

}  // namespace quorix
