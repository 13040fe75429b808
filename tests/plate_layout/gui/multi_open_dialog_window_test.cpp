// The plate-open dialog's window over a small folder, on the offscreen platform: the table the
// user corrects with the buttons and the file list, and what "OK" hands over.

#include "plate_layout/gui/multi_open_dialog_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "infra/error_list.h"
#include "plate_analysis/dna_plate.h"
#include "support/test_support.h"

namespace quorix {
namespace {

QString Cell(TMultiOpenDialogWindow& d, int row, int col) { return d.Table()->item(row, col + 1)->text(); }

QPushButton* ButtonOf(TMultiOpenDialogWindow& d, const char* caption) {
  auto* b = d.findChild<QPushButton*>(caption);
  EXPECT_NE(b, nullptr) << caption;
  return b;
}

TEST(MultiOpenDialogWindow, TheTableIsCorrectedWithTheButtonsAndOkHandsItOver) {
  test::TempDir dir;
  test::WriteDnaPlate(dir.path());
  TakeShownMessages();
  TMultiOpenDialogWindow d;
  bool ok = false;
  TWellFileList placed;
  d.Start(dir.path(), [&](const TMultiOpenDialog& m) {
    ok = true;
    placed = m.TableAsList();
  });
  ASSERT_TRUE(d.isVisible());
  EXPECT_EQ(d.Table()->rowCount(), 8);
  EXPECT_EQ(d.Table()->columnCount(), 13);
  EXPECT_EQ(Cell(d, 0, 0), "P_A01.fcs");
  EXPECT_EQ(Cell(d, 7, 11), "P_H12.fcs");
  EXPECT_EQ(d.InfoLine()->text(), "4 of 4 files placed");

  // "Insert" at A1 moves the row right from there.
  d.Table()->setCurrentCell(0, 1);
  ButtonOf(d, "Insert")->click();
  EXPECT_EQ(Cell(d, 0, 0), "");
  EXPECT_EQ(Cell(d, 0, 1), "P_A01.fcs");
  EXPECT_EQ(Cell(d, 0, 3), "P_A03.fcs");
  // Row H ends in a file: it is full.
  d.Table()->setCurrentCell(7, 1);
  ButtonOf(d, "Insert")->click();
  EXPECT_EQ(TakeShownMessages(),
            std::vector<std::string>{"Row H is full. Delete a cell in it before inserting."});

  // ">>>": the selected file to the current cell, and only there.
  d.FileList()->item(3)->setSelected(true);  // P_H12.fcs
  d.Table()->setCurrentCell(1, 5);
  ButtonOf(d, ">>>")->click();
  EXPECT_EQ(Cell(d, 1, 4), "P_H12.fcs");
  EXPECT_EQ(Cell(d, 7, 11), "");
  // "Delete" empties the selected cells; an unchecked file stays placed but is marked.
  d.Table()->clearSelection();
  d.Table()->item(0, 2)->setSelected(true);
  ButtonOf(d, "Delete")->click();
  EXPECT_EQ(Cell(d, 0, 1), "");
  d.FileList()->item(2)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(d.Model().GetChecked(2));

  // The plate type switches to 384 wells and back, keeping the cells that fit.
  d.PlateTypeButton()->click();
  EXPECT_EQ(d.PlateTypeButton()->text(), "384");
  EXPECT_EQ(d.Table()->rowCount(), 16);
  EXPECT_EQ(d.Table()->columnCount(), 25);
  EXPECT_EQ(Cell(d, 1, 4), "P_H12.fcs");
  d.PlateTypeButton()->click();

  d.OkButton()->click();
  EXPECT_TRUE(ok);
  EXPECT_FALSE(d.isVisible());
  ASSERT_EQ(placed.Count(), 3);
  EXPECT_EQ(placed.SortedByWell()[2].FileName, "P_H12.fcs");
  EXPECT_EQ(placed.SortedByWell()[2].Row, 1);
  EXPECT_EQ(placed.SortedByWell()[2].Col, 4);
  TErrorList::TakeAll();
}

TEST(MultiOpenDialogWindow, AFolderTypedIntoTheFieldIsShownAndCancelSaysSo) {
  test::TempDir a, b;
  test::WriteDnaPlate(b.path());
  TMultiOpenDialogWindow d;
  bool cancelled = false;
  d.Start(
      a.path(), [](const TMultiOpenDialog&) {}, [&] { cancelled = true; });
  EXPECT_EQ(d.Model().TableAsList().Count(), 0);
  d.FolderEdit()->setText(QString::fromStdString(b.path().string()));
  emit d.FolderEdit()->editingFinished();
  EXPECT_EQ(d.Model().fdir, b.path());
  EXPECT_EQ(d.FileList()->count(), 4);
  d.reject();
  EXPECT_TRUE(cancelled);
  TErrorList::TakeAll();
}

}  // namespace
}  // namespace quorix
