#pragma once
// The program-wide error memo that every plate window's "Error Log" page shows: the error box
// puts the reported lines into it (instead of popping up its own window) and the day's log lines
// are appended as they are written. It exists while some plate window does.

#include <QObject>
#include <memory>

#include "infra/error_box.h"

namespace quorix {

class TErrorLogHub : public QObject {
  Q_OBJECT

 public:
  // The hub while at least one holder lives; the first holder makes it and registers its memo,
  // the last one unregisters it.
  static std::shared_ptr<TErrorLogHub> Acquire();
  ~TErrorLogHub() override;

  TErrorMemo& Memo() { return memo_; }
  void Clear() { memo_.Clear(); }

 signals:
  void Changed();

 private:
  TErrorLogHub();
  TErrorMemo memo_;
};

}  // namespace quorix
