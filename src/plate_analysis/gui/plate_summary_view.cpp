#include "plate_analysis/gui/plate_summary_view.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "chart/gui/qpainter_canvas.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_data.h"

namespace quorix {

// Paints the core's plate map; blank while the window's work runs.
class TPlateSummaryView::TMapArea : public QWidget {
 public:
  explicit TMapArea(TPlateSummaryView* owner) : QWidget(owner), owner_(owner) {
    setObjectName("PlateMap");
    setMinimumSize(240, 160);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!owner_->HasPlate()) return;
    TQPainterCanvas canvas(&p, width(), height(), logicalDpiX());
    owner_->Vare().Plate->Paint(canvas);
  }

 private:
  TPlateSummaryView* owner_;
};

TPlateSummaryView::TPlateSummaryView(TIniFile* settings, QWidget* parent) : TPlateWindow(settings, parent) {
  auto* layout = new QVBoxLayout(this);
  title_ = new QLabel(tr("No plate loaded"), this);
  title_->setObjectName("PlateTitle");
  title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  map_ = new TMapArea(this);
  layout->addWidget(title_);
  layout->addWidget(map_, 1);
}

void TPlateSummaryView::UpdateViews() {
  if (HasPlate())
    title_->setText(QString::fromStdString(Vare().Plate->PlateName + "   " + Vare().FileLabel()));
  else
    title_->setText(tr("No plate loaded"));
  map_->update();
}

}  // namespace quorix
