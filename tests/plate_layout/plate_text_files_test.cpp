/*
 * Tests the plate's text side files: splitting text into lines, the CSV plate map that pairs wells
 * with data file names, the INI list of selected parameters and the unmixing panel that maps well
 * files to analyte and stain. The plate-map and parameter tests write into a temporary folder and
 * read the files back. The plate-map test also checks that each rejected map leaves exactly one
 * error line in the shared TErrorList.
 */
#include "plate_layout/plate_text_files.h"

#include <gtest/gtest.h>

#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "support/test_support.h"

namespace quorix {
namespace {

TEST(PlateTextFiles, LinesEndAtAnyLineBreak) {
  // CRLF, LF, lone CR and the pair "\n\r" each end one line, so "c" and "d" are not split by an
  // empty line.
  EXPECT_EQ(SplitTextLines("a\r\nb\nc\n\rd\re"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // A blank line between two breaks stays as an empty string, but the final break adds no trailing
  // empty line.
  EXPECT_EQ(SplitTextLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitTextLines("").empty());
  EXPECT_EQ(SplitTextLines("caf\xE9")[0], "caf\xC3\xA9") << "Windows-1252 text is read as such";
}

TEST(PlateTextFiles, PlateMapRoundTripsAndRejectsGarbledMaps) {
  test::TempDir dir;
  TWellFileList list;
  list.AddWell(1, 6, "Plate_B07.fcs");
  list.AddWell(0, 0, "first, with comma.fcs");
  const auto file = dir.path() / "INFO" / "PlateMap.csv";
  WritePlateMap(file, list);
  // The count comes first; each entry is written column then row (the reverse of AddWell's row,
  // column order), the name keeps its comma as the rest of the line, and lines end with CRLF.
  EXPECT_EQ(test::ReadFile(file), "2\r\n6,1,Plate_B07.fcs\r\n0,0,first, with comma.fcs\r\n");
  const auto back = ReadPlateMap(file);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Count(), 2);
  EXPECT_EQ((*back)[1].FileName, "first, with comma.fcs");
  // Reading back turns the written "6,1" into row 1, column 6.
  EXPECT_EQ((*back)[0].Row, 1);
  EXPECT_EQ((*back)[0].Col, 6);

  struct Case {
    const char* what;
    const char* text;
  };
  const std::vector<Case> bad = {
      {"count line only", "1\r\n"},
      {"count not a number", "x\r\n0,0,a.fcs\r\n"},
      {"column not a number", "1\r\nA,0,a.fcs\r\n"},
      {"missing file name", "1\r\n0,0\r\n"},
      {"outside a 384-well plate", "1\r\n24,0,a.fcs\r\n"},
      {"a path leaving the folder", "1\r\n0,0,../other/a.fcs\r\n"},
      {"an absolute path", "1\r\n0,0,/etc/a.fcs\r\n"},
  };
  for (const auto& c : bad) {
    // TakeAll empties whatever earlier cases left, so the check after parsing sees only this
    // case's messages.
    TErrorList::TakeAll();
    EXPECT_FALSE(ParsePlateMap(c.text)) << c.what;
    const auto lines = TErrorList::TakeAll();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    // rfind from position 0 is a starts-with test on the single error line.
    EXPECT_EQ(lines[0].rfind("ERROR: PlateMap.csv", 0), 0u) << lines[0];
  }
  EXPECT_FALSE(ReadPlateMap(dir.path() / "none.csv"));
  EXPECT_TRUE(TErrorList::TakeAll().empty()) << "a missing map is no error";
}

TEST(PlateTextFiles, SelectedParametersAreAStringList) {
  test::TempDir dir;
  const auto file = dir.path() / "INFO" / "selectedpars.ini";
  // An absent file gives an empty list, which stands for all parameters.
  EXPECT_TRUE(ReadSelectedPars(file).empty()) << "missing file: all parameters";
  WriteSelectedPars(file, {"FSC-A", "DAPI-A"});
  EXPECT_EQ(test::ReadFile(file), "[InputPars]\r\nPCount=2\r\nP0=FSC-A\r\nP1=DAPI-A\r\n");
  EXPECT_EQ(ReadSelectedPars(file), (std::vector<std::string>{"FSC-A", "DAPI-A"}));
  test::WriteFile(file, "[InputPars]\nPCount=0\nP0=FSC-A\n");
  // PCount decides how many P entries are read, so P0 is ignored when the count is 0.
  EXPECT_TRUE(ReadSelectedPars(file).empty()) << "a count of 0: all parameters";
  test::WriteFile(file, "\x01garbage[[\nPCount=x\n");
  // An unreadable file or count also gives the empty list rather than an error.
  EXPECT_TRUE(ReadSelectedPars(file).empty());
}

TEST(PlateTextFiles, UnmixingPanelMapsWellFilesToAnalyteAndStain) {
  const TUnmixingPanel panel =
      TUnmixingPanel::Parse(" Plate_A01 , CD4 , FITC \r\n\r\nonly-one\nPlate_B02,CD8\n  \n");
  EXPECT_EQ(panel.Count(), 2u);
  // Lookup ignores case and takes a list of candidate names; the second lookup matches through its
  // second candidate.
  const auto* a = panel.Find({"plate_a01"});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*a, (std::vector<std::string>{"CD4", "FITC"}));
  ASSERT_NE(panel.Find({"nothing", "Plate_B02"}), nullptr);
  EXPECT_EQ(panel.Find({"only-one"}), nullptr);
}

}  // namespace
}  // namespace quorix
