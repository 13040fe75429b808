#pragma once
// A plain window of one plate: its name, file line and its plate map as the core paints it. The
// browser shows it in a tab until a fuller plate window is given to it.

#include "plate_analysis/gui/plate_window.h"

class QLabel;

namespace quorix {

class TPlateSummaryView : public TPlateWindow {
  Q_OBJECT

 public:
  explicit TPlateSummaryView(TIniFile* settings, QWidget* parent = nullptr);
  QStringList PageCaptions() const override { return {"Plate Map"}; }

 protected:
  void UpdateViews() override;

 private:
  class TMapArea;
  QLabel* title_;
  TMapArea* map_;
};

}  // namespace quorix
