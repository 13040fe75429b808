#pragma once
// A layout that sets its items in rows, left to right, and starts a new row when the next item
// does not fit the width: a bar of buttons and check boxes that wraps on a narrow window instead of
// forcing the window wider or cutting its controls. Its height follows its width
// (heightForWidth); its minimum width is that of its widest item.

#include <QLayout>
#include <QList>

namespace quorix {

class TFlowLayout : public QLayout {
 public:
  explicit TFlowLayout(QWidget* parent = nullptr, int hSpacing = 4, int vSpacing = 2);
  explicit TFlowLayout(int hSpacing, int vSpacing = 2) : TFlowLayout(nullptr, hSpacing, vSpacing) {}
  ~TFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

  // The number of rows the items take at `width`.
  int RowsAt(int width) const;

 private:
  int DoLayout(const QRect& rect, bool apply, int* rows = nullptr) const;
  QList<QLayoutItem*> items_;
  int hSpace_, vSpace_;
};

}  // namespace quorix
