/*
 * Tests for TMultiOpenDialog without a window. They cover reading a folder's plate map, file list
 * and stored parameter choice; placing, inserting and deleting files in the well table; Execute
 * driven by a scripted TMultiOpenDialogFace; and OK. Each test writes its files into a temporary
 * folder, and errors and shown messages are drained so that they do not leak into later tests.
 */
#include "plate_layout/multi_open_dialog.h"

#include <gtest/gtest.h>

#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "plate_events/plate_fixture.h"
#include "plate_layout/plate_text_files.h"

namespace quorix {
namespace {

// Each file gets a different well pattern, taken from its position in the list.
void WriteFiles(const std::filesystem::path& dir, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i)
    test::WriteWell(dir / names[i], 3, test::WellPattern(static_cast<int32_t>(i)));
}

TEST(MultiOpenDialog, GetDirInfoTakesThePlateMapAndLeavesNamesUndecoded) {
  test::TempDir dir;
  WriteFiles(dir.path(), {"SAMPLE_A01_x.fcs", "SAMPLE_A02_x.fcs"});
  test::WriteText(dir.path() / "INFO" / "PlateMap.csv",
                  "2\r\n5,3,SAMPLE_A02_x.fcs\r\n0,7,SAMPLE_A01_x.fcs\r\n");
  WriteSelectedPars(dir.path() / "INFO" / "selectedpars.ini", {"DAPI-A"});

  TMultiOpenDialog dlg;
  bool mapExists = false;
  TWellFileList tab, list;
  // The result is true only when the well positions were decoded from the file names. The map
  // supplies them here, so it is false.
  EXPECT_FALSE(dlg.GetDirInfo(dir.path(), false, {}, mapExists, tab, list));
  EXPECT_TRUE(mapExists);
  ASSERT_EQ(tab.Count(), 2);
  EXPECT_EQ(tab[0].FileName, "SAMPLE_A02_x.fcs");
  EXPECT_EQ(WellName(tab[0].Row, tab[0].Col), "D6");
  EXPECT_EQ(WellName(tab[1].Row, tab[1].Col), "H1");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_FALSE(list[0].Assigned()) << "with a map the names are not decoded";
  EXPECT_EQ(dlg.ParList, (std::vector<std::string>{"DAPI-A"}));

  // A garbled map counts as missing: the names are decoded instead.
  test::WriteText(dir.path() / "INFO" / "PlateMap.csv", "2\r\n5;3;SAMPLE_A02_x.fcs\r\n");
  TErrorList::TakeAll();
  // Semicolons break the comma format, so the map is treated as missing, one error is logged, and
  // A2 is decoded from "SAMPLE_A02_x.fcs".
  EXPECT_TRUE(dlg.GetDirInfo(dir.path(), false, {}, mapExists, tab, list));
  EXPECT_FALSE(mapExists);
  EXPECT_EQ(tab.Count(), 0);
  EXPECT_EQ(WellName(list[1].Row, list[1].Col), "A2");
  EXPECT_EQ(TErrorList::TakeAll().size(), 1u);
  EXPECT_FALSE(dlg.GetDirInfo(dir.path(), true, {}, mapExists, tab, list)) << "decoding switched off";
  EXPECT_FALSE(list[0].Assigned());
}

TEST(MultiOpenDialog, TableEditing) {
  TMultiOpenDialog dlg;
  // Files are placed left to right from row 0, column 10. A 96-well row has 12 columns, so a goes
  // to A11, b to A12 and c wraps to B1.
  dlg.PlaceFiles(0, 10, {"a.fcs", "b.fcs", "c.fcs"});
  EXPECT_EQ(dlg.Cell(0, 11), "b.fcs");
  EXPECT_EQ(dlg.Cell(1, 0), "c.fcs") << "filling continues on the next row";
  dlg.PlaceFiles(2, 2, {"a.fcs"});
  EXPECT_EQ(dlg.Cell(0, 10), "") << "without duplicates a file leaves its other cell";
  dlg.AllowDuplicates = true;
  dlg.PlaceFiles(3, 3, {"a.fcs"});
  EXPECT_EQ(dlg.Cell(2, 2), "a.fcs");
  EXPECT_EQ(dlg.Cell(3, 3), "a.fcs");

  EXPECT_TRUE(dlg.Insert(1, 0));
  EXPECT_EQ(dlg.Cell(1, 0), "");
  EXPECT_EQ(dlg.Cell(1, 1), "c.fcs");
  TakeShownMessages();
  // Insert shifts the row right from the given cell, so the row's last cell must be empty. A12
  // holds b, so nothing moves.
  EXPECT_FALSE(dlg.Insert(0, 3)) << "A12 is occupied";
  EXPECT_EQ(TakeShownMessages(),
            (std::vector<std::string>{"Row A is full. Delete a cell in it before inserting."}));
  EXPECT_EQ(dlg.Cell(0, 11), "b.fcs");

  dlg.Delete(1, 1);
  const TWellFileList placed = dlg.TableAsList();
  ASSERT_EQ(placed.Count(), 3);
  // After c is deleted, b (A12), a (C3) and a (D4) remain, and the list runs row by row, so A12
  // comes first.
  EXPECT_EQ(WellName(placed[0].Row, placed[0].Col), "A12");
  dlg.SetPlateType(pt384);
  EXPECT_EQ(dlg.TableRows(), 16);
  EXPECT_EQ(dlg.Cell(3, 3), "a.fcs") << "cells that fit are kept";
  dlg.DeleteAll();
  EXPECT_EQ(dlg.TableAsList().Count(), 0);
}

// A face that chooses one parameter, unchecks the second file and presses OK.
class ScriptedFace : public TMultiOpenDialogFace {
 public:
  // Records the folder shown, lets the dialog ask for parameters through CheckItems, then unchecks
  // the second file. A false return from the parameter choice cancels the whole dialog.
  bool ShowModal(TMultiOpenDialog& dialog) override {
    shownFolder = dialog.fdir;
    if (!dialog.SelectParameters(*this)) return false;
    dialog.SetChecked(1, false);
    return true;
  }
  bool CheckItems(const std::string& title, const std::vector<std::string>& items,
                  std::vector<bool>& checked) override {
    windowTitle = title;
    offered = items;
    // Only DAPI-A is ticked.
    for (size_t i = 0; i < items.size(); ++i) checked[i] = items[i] == "DAPI-A";
    return true;
  }
  std::filesystem::path shownFolder;
  std::string windowTitle;
  std::vector<std::string> offered;
};

TEST(MultiOpenDialog, ExecuteReturnsThePlacedFilesAndTheChosenParameters) {
  test::TempDir dir;
  WriteFiles(dir.path(), {"x_B01.fcs", "x_B02.fcs", "x_B03.fcs"});
  TMultiOpenDialog dlg;
  ScriptedFace face;
  std::filesystem::path folder = dir.path();
  TWellFileList tab, dirList;
  std::vector<TWellPoint> excluded;
  ASSERT_TRUE(dlg.Execute(folder, tab, dirList, face, &excluded));
  EXPECT_EQ(face.shownFolder, dir.path());
  EXPECT_EQ(face.windowTitle, "Check");
  EXPECT_EQ(face.offered, (std::vector<std::string>{"FSC-A", "DAPI-A"}));
  EXPECT_EQ(dlg.ParList, (std::vector<std::string>{"DAPI-A"}));
  // The chosen parameters are written to INFO/selectedpars.ini in the folder.
  EXPECT_EQ(ReadSelectedPars(dir.path() / "INFO" / "selectedpars.ini"), dlg.ParList);
  ASSERT_EQ(tab.Count(), 3);
  EXPECT_EQ(WellName(tab[2].Row, tab[2].Col), "B3");
  EXPECT_EQ(dirList.Count(), 3);
  // The second file, x_B02.fcs, sits at row 1, column 1, counted from 0.
  EXPECT_EQ(excluded, (std::vector<TWellPoint>{{1, 1}})) << "the unchecked file's well B2";

  TMultiOpenDialogFace cancel;
  // The base face's ShowModal reports a cancel, so Execute returns false.
  EXPECT_FALSE(dlg.Execute(folder, tab, dirList, cancel));
}

TEST(MultiOpenDialog, OkReadsTheStoredChoiceAndRemembersTheFolder) {
  test::TempDir dir;
  WriteSelectedPars(dir.path() / "INFO" / "selectedpars.ini", {"SSC-A"});
  TMultiOpenDialog dlg;
  dlg.ShowFolder(dir.path());
  TIniFile settings(dir.path() / "settings.ini");
  dlg.OK(&settings);
  EXPECT_EQ(dlg.ParList, (std::vector<std::string>{"SSC-A"}));
  // OK stores the folder under Main/OpenPlatePath in the settings passed in.
  EXPECT_EQ(settings.ReadString("Main", "OpenPlatePath", ""), dir.path().string());
  EXPECT_EQ(dlg.ShowFolder(dir.path() / "missing").empty(), false)
      << "a folder that cannot be listed says why";
  EXPECT_EQ(dlg.fDirList.Count(), 0);
}

}  // namespace
}  // namespace quorix
