#include "plate_analysis/gui/error_log_hub.h"

#include <QMetaObject>

#include "plate_analysis/gui/program_windows.h"
#include "infra/gui/error_box_window.h"
#include "infra/syslog.h"

namespace quorix {

namespace {
std::weak_ptr<TErrorLogHub> gHub;
}

std::shared_ptr<TErrorLogHub> TErrorLogHub::Acquire() {
  if (auto hub = gHub.lock()) return hub;
  std::shared_ptr<TErrorLogHub> hub(new TErrorLogHub);
  gHub = hub;
  return hub;
}

TErrorLogHub::TErrorLogHub() {
  memo_.SetOnChange([this] { emit Changed(); });
  if (TErrorBoxWindow* box = ProgramWindows().ErrorBoxWindow) box->Box().SetProgramMemo(&memo_);
  TSyslog::Instance().SetOnLog([this](const std::string& line) { memo_.Add(line); });
}

TErrorLogHub::~TErrorLogHub() {
  TSyslog::Instance().SetOnLog(nullptr);
  if (TErrorBoxWindow* box = ProgramWindows().ErrorBoxWindow)
    if (box->Box().GetProgramMemo() == &memo_) box->Box().SetProgramMemo(nullptr);
}

}  // namespace quorix
