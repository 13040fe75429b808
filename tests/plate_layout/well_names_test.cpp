/*
 * Tests the mapping between well names and zero-based rows and columns, and the rules that assign
 * plate wells to a folder's data files from their names. DecodeWellNames reports whether a naming
 * rule fit every file; when none does, the files take default wells in reading order, on 12
 * columns for up to 96 files and on 24 columns beyond. Further tests cover switching decoding off,
 * dropping the common name prefix and which files of a folder are listed.
 */
#include "plate_layout/well_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorix {
namespace {

TEST(WellNames, ParseWellNameReadsLetterAndNumber) {
  struct Case {
    const char* text;
    bool ok;
    int32_t row, col;
  };
  const std::vector<Case> cases = {
      {"B07", true, 1, 6}, {" c12 ", true, 2, 11}, {"P24", true, 15, 23},
      {"A0", true, 0, -1}, {"A", false, 0, 0},     {"Q1", false, 0, 0},
      {"AB", false, 0, 0}, {"B7x", false, 0, 0},   {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t row = 99, col = 99;
    EXPECT_EQ(ParseWellName(c.text, row, col), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(row, c.row) << c.text;
      EXPECT_EQ(col, c.col) << c.text;
    } else {
      // Only row is checked here; on failure it keeps its 99.
      EXPECT_EQ(row, 99) << "unchanged on failure: " << c.text;
    }
  }
  // WellName writes the 1-based column without padding.
  EXPECT_EQ(WellName(0, 0), "A1");
  EXPECT_EQ(WellName(15, 23), "P24");
  EXPECT_EQ(WellName(1, 6), "B7");
}

// Prints each number from `from` to `to`, both included, into `pattern`; a result longer than 63
// characters is cut off.
std::vector<std::string> Names(const std::string& pattern, int from, int to) {
  std::vector<std::string> names;
  for (int i = from; i <= to; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern.c_str(), i);
    names.emplace_back(buf);
  }
  return names;
}

// Decoding a folder's names: each case lists the names and the wells expected for them (in name
// order) as well names, "-" for an unassigned file.
TEST(WellNames, NamingRulesAssignWells) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> wells;
    bool decoded;
  };
  // Counted wells fill rows of 12 on a 96-well run, so tube 13 and well number 013 are B1 and 096
  // is H12. When a file names column 0, every column moves up by one, turning A0 into A1 and B5
  // into B6. Two files decoding to the same well, or a well outside the plate, make decoding fail,
  // and every file then takes default wells A1, A2 and so on.
  const std::vector<Case> cases = {
      {"SAMPLE names", {"SAMPLE_B07_dapi.fcs", "SAMPLE_A01_dapi.fcs"}, {"B7", "A1"}, true},
      {"well token", {"exp-B12_dapi.fcs", "exp-C3_dapi.fcs"}, {"B12", "C3"}, true},
      {"tube tokens of a 96-well run", {"run Tube1.fcs", "run Tube13.fcs"}, {"A1", "B1"}, true},
      {"embedded well after the common prefix", {"PlateXB07.fcs", "PlateXc5.fcs"}, {"B7", "C5"}, true},
      {"embedded well with one digit before text", {"PlateXB7y.fcs", "PlateXC5y.fcs"}, {"B7", "C5"}, true},
      {"column 0 shifts every column", {"PlateXA0.fcs", "PlateXB5.fcs"}, {"A1", "B6"}, true},
      {"WELL_ names", {"WELL_A01.fcs", "WELL_A02.fcs"}, {"A1", "A2"}, true},
      {"last underscore part, 1-based like the other rules",
       {"run_A01b.fcs", "run_A02b.fcs"},
       {"A1", "A2"},
       true},
      {"three-digit well number",
       {"Plate 001.fcs", "Plate 013.fcs", "Plate 096.fcs"},
       {"A1", "B1", "H12"},
       true},
      {"two files on C5 fall back to default wells",
       {"SAMPLE_C05_a.fcs", "SAMPLE_C05_b.fcs"},
       {"A1", "A2"},
       false},
      {"undecodable names take default wells", {"x.fcs", "y.fcs", "z.fcs"}, {"A1", "A2", "A3"}, false},
      {"a well outside the plate falls back", {"SAMPLE_Q01_a.fcs", "SAMPLE_A25_b.fcs"}, {"A1", "A2"}, false},
  };
  for (const auto& c : cases) {
    TWellFileList list;
    list.AddStrings(c.names);
    // The true argument allows decoding; the switched-off test below passes false.
    EXPECT_EQ(DecodeWellNames(list, true), c.decoded) << c.what;
    ASSERT_EQ(list.Count(), static_cast<int32_t>(c.wells.size()));
    for (size_t i = 0; i < c.wells.size(); ++i) {
      const TWellFile& f = list[i];
      // An unassigned file would show as "-", matched against the expected list.
      EXPECT_EQ(f.Assigned() ? WellName(f.Row, f.Col) : "-", c.wells[i]) << c.what << ": " << f.FileName;
    }
  }
}

TEST(WellNames, TubesBeyond96UseTwentyFourColumns) {
  TWellFileList list;
  // Tubes 1 to 120 are more than 96, so rows have 24 columns: tube 25 (index 24) is B1, tube 120
  // is E24, and the plate becomes a 384-well type.
  list.AddStrings(Names("Tube%03d.fcs", 1, 120));
  EXPECT_TRUE(DecodeWellNames(list, true));
  EXPECT_EQ(WellName(list[24].Row, list[24].Col), "B1") << "tube 25";
  EXPECT_EQ(WellName(list[119].Row, list[119].Col), "E24") << "tube 120";
  EXPECT_EQ(list.PlateType(), pt384);
}

TEST(WellNames, DefaultWellsFillRowsOfTheLayoutTheCountNeeds) {
  TWellFileList list;
  list.AddStrings(Names("undecodable%03d.zz.fcs", 1, 100));
  // The changed first name breaks the shared pattern so no rule fits; the 100 files take default
  // wells on 24 columns, so index 99 is row 99 / 24 = 4 and column 99 % 24 = 3, shown as E4.
  list.Items()[0].FileName = "first.fcs";  // no common naming at all
  EXPECT_FALSE(DecodeWellNames(list, true));
  EXPECT_EQ(WellName(list[0].Row, list[0].Col), "A1");
  EXPECT_EQ(WellName(list[24].Row, list[24].Col), "B1") << "more than 96 files: 24 columns";
  EXPECT_EQ(WellName(list[99].Row, list[99].Col), "E4");
  EXPECT_EQ(list.PlateType(), pt384);

  TWellFileList many;
  many.AddStrings(Names("f%03d.q", 1, 400));
  many.SetDefaultWells();
  EXPECT_EQ(WellName(many[383].Row, many[383].Col), "P24");
  // 16 rows of 24 columns hold 384 files: index 383 is P24 and index 384 gets no well.
  EXPECT_FALSE(many[384].Assigned()) << "the 385th file has no well";

  TWellFileList few;
  few.AddStrings(Names("f%02d.q", 1, 13));
  few.SetDefaultWells();
  // 13 files stay on 12 columns, so index 12 starts row B.
  EXPECT_EQ(WellName(few[12].Row, few[12].Col), "B1") << "up to 96 files: 12 columns";
  EXPECT_EQ(few.PlateType(), pt96);
}

TEST(WellNames, DecodingSwitchedOffLeavesEveryFileUnassigned) {
  TWellFileList list;
  list.AddStrings({"SAMPLE_B07_dapi.fcs", "SAMPLE_A01_dapi.fcs"});
  EXPECT_FALSE(DecodeWellNames(list, false));
  // Each file keeps Row at kNotAssigned, even with names that decode.
  for (const auto& f : list.Items()) EXPECT_EQ(f.Row, kNotAssigned);
}

TEST(WellNames, RemovePrefixDropsTheCommonStart) {
  TWellFileList list;
  list.AddStrings({"Plate7_B01.fcs", "Plate7_B02.fcs", "Plate7_C01.fcs"});
  // RemovePrefix sets each NoPrefix to the name after the start shared by all, here "Plate7_", and
  // leaves FileName as it was.
  list.RemovePrefix();
  EXPECT_EQ(list[0].NoPrefix, "B01.fcs");
  EXPECT_EQ(list[2].NoPrefix, "C01.fcs");
  // AsStringArray joins the folder with the full file name, not the NoPrefix form.
  EXPECT_EQ(list.AsStringArray("dir")[1], (std::filesystem::path("dir") / "Plate7_B02.fcs").string());
}

TEST(WellNames, FolderListingTakesFcsFilesElseNumberedFiles) {
  test::TempDir dir;
  for (const char* n : {"b.FCS", "A.fcs", "c.lmd", "notes.txt", "d.001"})
    test::WriteFile(dir.path() / n, "x");
  std::filesystem::create_directories(dir.path() / "sub.fcs");
  // Extensions match without case and the result is sorted ignoring case, ".lmd" files count with
  // ".fcs" ones, a folder named like a data file is skipped, and "d.001" is left out while such
  // files exist.
  EXPECT_EQ(ListPlateFiles(dir.path()), (std::vector<std::string>{"A.fcs", "b.FCS", "c.lmd"}));

  test::TempDir numbered;
  for (const char* n : {"run.002", "run.001", "run.1", "notes.txt"})
    test::WriteFile(numbered.path() / n, "x");
  // With none of them present, numbered names such as "run.001" are listed in order, while "run.1"
  // is not.
  EXPECT_EQ(ListPlateFiles(numbered.path()), (std::vector<std::string>{"run.001", "run.002"}));

  // A missing folder throws std::runtime_error instead of giving an empty list.
  EXPECT_THROW(ListPlateFiles(dir.path() / "missing"), std::runtime_error);
}

}  // namespace
}  // namespace quorix
