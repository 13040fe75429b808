#pragma once
// The browser's tab container: a bar of tabs with a "+" button at its right end and, below it, a
// panel showing the active tab's window. Tabs share the bar equally, show a delete mark while the
// pointer is over them, and can be reordered by dragging; the geometry and order rules are the
// core's TTabStrip.

#include <QWidget>
#include <functional>
#include <vector>

#include "browser/tab_strip.h"

class QStackedWidget;
class QToolButton;

namespace quorix {

class TContainer;

// One tab: a rounded rectangle (top-right corner only) with its caption, and a delete mark.
class TTab : public QWidget {
  Q_OBJECT

 public:
  TTab(TContainer* container, int32_t tag, QWidget* form);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  QWidget* Form() const { return form_; }
  int32_t Tag() const { return tag_; }
  void SetActive(bool active);
  bool Active() const { return active_; }
  QWidget* DeleteMark() const { return mark_; }

  static constexpr QRgb kActiveColor = 0xFFF0F8FF;
  static constexpr QRgb kInactiveColor = 0xFFA9A9A9;
  static constexpr int kMarkSize = 16;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TContainer* container_;
  int32_t tag_;
  QWidget* form_;
  QString caption_;
  bool active_ = false;
  QWidget* mark_;
};

class TContainer : public QWidget {
  Q_OBJECT

 public:
  explicit TContainer(QWidget* parent = nullptr);
  ~TContainer() override;

  // Supplies the window of a new tab (nullptr: no tab).
  std::function<QWidget*()> OnAddTab;
  // Called with the new tab's window once it is in place.
  std::function<void(QWidget* form)> OnAfterAddTab;
  // Asked before a tab closes; false keeps it. Without a handler tabs close at once.
  std::function<bool(QWidget* form)> OnDeleteTab;

  // "+": a tab with the window OnAddTab supplies, activated. Returns it (nullptr: none added).
  TTab* AddTab();
  // Closes the tab at `index` after asking OnDeleteTab (unless `ask` is false); the window is
  // freed with it. Returns whether it closed.
  bool CloseTab(int32_t index, bool ask = true);
  // Closes every tab without asking, from the last to the first.
  void CloseAll();
  void ActivateTab(int32_t k);
  // Sets the caption of every tab whose window is `sender` (or holds it).
  void SetTabCaption(const QWidget* sender, const QString& caption);

  int32_t Count() const { return strip_.Count(); }
  int32_t CurrentTab() const { return strip_.CurrentTab; }
  TTab* Tab(int32_t index) const;
  QWidget* Form(int32_t index) const;
  int32_t IndexOfForm(const QWidget* form) const;
  const TTabStrip& Strip() const { return strip_; }
  QToolButton* PlusButton() const { return plus_; }
  QWidget* Bar() const { return bar_; }

  // Tab pointer handling (in bar coordinates).
  void TabPressed(TTab* tab, QPoint barPos);
  void TabMoved(QPoint barPos);
  void TabReleased();

 signals:
  void CurrentChanged(int32_t index);
  void TabsChanged();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Arrange();
  void PlaceTabs();
  TTab* TabByTag(int32_t tag) const;

  TTabStrip strip_;
  std::vector<TTab*> tabs_;  // by tag order of creation; display order is the strip's
  QWidget* bar_;
  QToolButton* plus_;
  QStackedWidget* panel_;
};

}  // namespace quorix
