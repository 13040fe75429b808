#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include "infra/gui/history_window.h"
#include "infra/history.h"
#include "infra/ini_file.h"
#include "support/test_support.h"

namespace quorix {
namespace {

TEST(HistoryWindow, OneClickChoosesTheEntryMovesItUpAndCloses) {
  test::TempDir dir;
  TIniFile ini(dir.path() / "q.ini");
  THistory h(&ini);
  h.AddFile("/plates/older");
  h.AddFile("/plates/newer");
  h.AddProject("/p/x.qprj");
  THistoryWindow w(h);
  w.Fill();
  w.show();
  QApplication::processEvents();
  ASSERT_EQ(w.FileList()->count(), 2);
  EXPECT_EQ(w.FileList()->item(0)->text(), "/plates/newer");
  const QRect second = w.FileList()->visualItemRect(w.FileList()->item(1));
  QTest::mouseClick(w.FileList()->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(h.DataFile, "/plates/older");
  EXPECT_TRUE(h.Project.empty());
  EXPECT_EQ(ini.ReadString(THistory::kSection, "FILE0", ""), "/plates/older");

  // A click beside every entry closes with nothing chosen.
  h.ClearChoice();
  w.Fill();
  w.show();
  QApplication::processEvents();
  QTest::mouseClick(w.ProjectList()->viewport(), Qt::LeftButton, {},
                    QPoint(5, w.ProjectList()->viewport()->height() - 3));
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_TRUE(h.Project.empty());
  EXPECT_TRUE(h.DataFile.empty());
}

}  // namespace
}  // namespace quorix
