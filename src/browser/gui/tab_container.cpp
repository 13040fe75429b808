#include "browser/gui/tab_container.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace quorix {

namespace {

constexpr int kBarHeight = 26;
constexpr qreal kCorner = 6;

// The red circle with a white cross that closes its tab.
class TDeleteMark : public QWidget {
 public:
  TDeleteMark(TTab* tab, TContainer* container) : QWidget(tab), tab_(tab), container_(container) {
    setFixedSize(TTab::kMarkSize, TTab::kMarkSize);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QObject::tr("Close"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0, 0));
    p.drawEllipse(rect().adjusted(0, 0, -1, -1));
    p.setOpacity(1);
    p.setPen(QPen(Qt::white, 2));
    const QPointF c = QRectF(rect()).center();
    const qreal r = 4;
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
  }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
      container_->CloseTab(container_->Strip().IndexOf(tab_->Tag()));
  }

 private:
  TTab* tab_;
  TContainer* container_;
};

}  // namespace

// --- TTab -------------------------------------------------------------------------------------

TTab::TTab(TContainer* container, int32_t tag, QWidget* form)
    : QWidget(container->Bar()), container_(container), tag_(tag), form_(form) {
  setObjectName("Tab" + QString::number(tag));
  setAttribute(Qt::WA_Hover);
  mark_ = new TDeleteMark(this, container);
  mark_->setObjectName(objectName() + "_Del");
  mark_->hide();
  caption_ = form ? form->windowTitle() : QString();
  setAccessibleName(caption_);
}

void TTab::SetCaption(const QString& caption) {
  caption_ = caption;
  setAccessibleName(caption);
  setToolTip(caption);
  update();
}

void TTab::SetActive(bool active) {
  active_ = active;
  update();
}

void TTab::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
  // Only the top-right corner is rounded.
  QPainterPath path;
  path.moveTo(r.bottomLeft());
  path.lineTo(r.topLeft());
  path.lineTo(r.right() - kCorner, r.top());
  path.quadTo(r.topRight(), QPointF(r.right(), r.top() + kCorner));
  path.lineTo(r.bottomRight());
  path.closeSubpath();
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.setBrush(QColor::fromRgba(active_ ? kActiveColor : kInactiveColor));
  p.drawPath(path);
  p.setPen(Qt::black);
  const int right = mark_->isVisible() ? mark_->x() - 2 : width() - 4;
  const QRect textRect(6, 0, std::max(0, right - 6), height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
             fontMetrics().elidedText(caption_, Qt::ElideRight, textRect.width()));
}

void TTab::resizeEvent(QResizeEvent*) { mark_->move(width() - kMarkSize - 3, 3); }

void TTab::enterEvent(QEnterEvent*) {
  mark_->show();
  update();
}

void TTab::leaveEvent(QEvent*) {
  mark_->hide();
  update();
}

void TTab::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  container_->TabPressed(this, mapTo(container_->Bar(), e->position().toPoint()));
}

void TTab::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) container_->TabMoved(mapTo(container_->Bar(), e->position().toPoint()));
}

void TTab::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) container_->TabReleased();
}

// --- TContainer -------------------------------------------------------------------------------

TContainer::TContainer(QWidget* parent) : QWidget(parent) {
  setObjectName("Container");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bar_ = new QWidget(this);
  bar_->setObjectName("TabBar");
  bar_->setFixedHeight(kBarHeight);
  plus_ = new QToolButton(bar_);
  plus_->setObjectName("AddTab");
  plus_->setText("+");
  plus_->setToolTip(tr("New tab (Ctrl+T)"));
  plus_->setAccessibleName("+");
  plus_->setFixedSize(kBarHeight, kBarHeight);
  connect(plus_, &QToolButton::clicked, this, [this] { AddTab(); });
  panel_ = new QStackedWidget(this);
  panel_->setObjectName("TabPanel");
  layout->addWidget(bar_);
  layout->addWidget(panel_, 1);
}

TContainer::~TContainer() {
  // Windows are freed before the container's children go, so each sees its tab still there.
  CloseAll();
}

TTab* TContainer::AddTab() {
  if (!OnAddTab) return nullptr;
  QWidget* form = OnAddTab();
  if (!form) return nullptr;
  const int32_t tag = strip_.Add();
  auto* tab = new TTab(this, tag, form);
  tab->setFixedHeight(plus_->height());
  tabs_.push_back(tab);
  panel_->addWidget(form);
  tab->show();
  Arrange();
  ActivateTab(strip_.Count() - 1);
  if (OnAfterAddTab) OnAfterAddTab(form);
  emit TabsChanged();
  return tab;
}

bool TContainer::CloseTab(int32_t index, bool ask) {
  TTab* tab = Tab(index);
  if (!tab) return false;
  if (ask && OnDeleteTab && !OnDeleteTab(tab->Form())) return false;
  // Asking may have run events that changed the tabs.
  index = strip_.IndexOf(tab->Tag());
  if (index < 0) return false;
  QWidget* form = tab->Form();
  panel_->removeWidget(form);
  strip_.Remove(index);
  tabs_.erase(std::find(tabs_.begin(), tabs_.end(), tab));
  delete form;
  tab->deleteLater();
  tab->hide();
  Arrange();
  ActivateTab(strip_.CurrentTab);
  emit TabsChanged();
  return true;
}

void TContainer::CloseAll() {
  while (Count() > 0) CloseTab(Count() - 1, false);
}

void TContainer::ActivateTab(int32_t k) {
  strip_.Activate(k);
  for (int32_t i = 0; i < Count(); ++i) Tab(i)->SetActive(i == strip_.CurrentTab);
  if (QWidget* f = Form(strip_.CurrentTab)) panel_->setCurrentWidget(f);
  emit CurrentChanged(strip_.CurrentTab);
}

void TContainer::SetTabCaption(const QWidget* sender, const QString& caption) {
  for (TTab* t : tabs_)
    if (t->Form() == sender || (sender && t->Form() && t->Form()->isAncestorOf(sender)))
      t->SetCaption(caption);
}

TTab* TContainer::TabByTag(int32_t tag) const {
  for (TTab* t : tabs_)
    if (t->Tag() == tag) return t;
  return nullptr;
}

TTab* TContainer::Tab(int32_t index) const {
  if (index < 0 || index >= strip_.Count()) return nullptr;
  return TabByTag(strip_.Tabs[size_t(index)].Tag);
}

QWidget* TContainer::Form(int32_t index) const {
  TTab* t = Tab(index);
  return t ? t->Form() : nullptr;
}

int32_t TContainer::IndexOfForm(const QWidget* form) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Form(i) == form) return i;
  return -1;
}

void TContainer::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Arrange();
}

void TContainer::Arrange() {
  strip_.Arrange(bar_->width(), plus_->width());
  plus_->move(bar_->width() - plus_->width(), 0);
  PlaceTabs();
}

void TContainer::PlaceTabs() {
  const int w = static_cast<int>(strip_.TabWidth());
  for (int32_t i = 0; i < Count(); ++i)
    Tab(i)->setGeometry(static_cast<int>(strip_.Tabs[size_t(i)].X), 0, w, bar_->height());
}

void TContainer::TabPressed(TTab* tab, QPoint barPos) {
  const int32_t index = strip_.IndexOf(tab->Tag());
  if (index < 0) return;
  ActivateTab(index);
  strip_.BeginDrag(index, barPos.x(), barPos.y());
  tab->raise();
}

void TContainer::TabMoved(QPoint barPos) {
  if (strip_.DragTo(barPos.x(), barPos.y())) PlaceTabs();
}

void TContainer::TabReleased() {
  if (!strip_.Dragging()) return;
  const bool moved = strip_.DragStarted();
  strip_.EndDrag();
  PlaceTabs();
  plus_->raise();
  if (moved) emit TabsChanged();
}

}  // namespace quorix
