/*
 * Tests TVialList, the grid of a plate's vials, and TPVialList, a list of pointers into it.
 * TwoWells builds the fixture that most tests share. The tests check lookups outside the grid,
 * name lookups, cloning, ordering by event offset, event masks that shrink counts and offsets, and
 * reading sample text and concentrations from a CSV plate table.
 */
#include "plate_layout/vial_list.h"

#include <gtest/gtest.h>

#include "infra/error_list.h"
#include "support/test_support.h"

namespace quorix {
namespace {

// A 12 x 8 list with events in A1 (10 events from 0) and B3 (5 events from 10).
TVialList TwoWells() {
  TVialList list;
  list.SetSize(12, 8);
  // SetOffsetCount takes the first event's offset, the event count and a pair; A1 holds events 0
  // to 9 and B3 events 10 to 14, 15 events in all.
  list.At(0, 0)->SetOffsetCount(0, 10, {0, 0});
  list.At(0, 0)->rname = "dir/Plate_A01.fcs";
  list.At(1, 2)->SetOffsetCount(10, 5, {2, 1});
  list.At(1, 2)->rname = "dir/Plate_B03.fcs";
  return list;
}

TEST(VialList, EmptyPositionsGiveTheEmptyPlaceholder) {
  TVialList list = TwoWells();
  EXPECT_EQ(&list.GetWell(0, 0), list.At(0, 0));
  // An empty position inside the grid and three outside it (row 8 of 8 rows, a negative row,
  // column 12 of 12) all give the shared Dummy vial, never null.
  for (auto [r, c] : {std::pair{0, 1}, std::pair{8, 0}, std::pair{-1, 0}, std::pair{0, 12}}) {
    const TVial& v = list.GetWell(r, c);
    EXPECT_EQ(&v, &list.Dummy) << r << "," << c;
    EXPECT_EQ(v.rname, "Empty");
    EXPECT_EQ(v.Count, 0);
  }
  EXPECT_EQ(list.FileName(0, 0), "dir/Plate_A01.fcs");
  // A position outside the grid gives an empty file name.
  EXPECT_EQ(list.FileName(20, 0), "");
  // Only vials with a file are named, in row order, with unpadded 1-based columns ("B3", not
  // "B03").
  EXPECT_EQ(list.WellNames(), (std::vector<std::string>{"A1", "B3"}));
  EXPECT_EQ(list.Count(), 2);
  // The name lookup ignores case and matches the file's base name without folder or extension.
  ASSERT_NE(list.WellByName("plate_b03"), nullptr);
  EXPECT_EQ(list.WellByName("plate_b03")->Offset, 10);
  EXPECT_EQ(list.WellByName("Plate_B04"), nullptr);

  const auto clone = list.Clone();
  EXPECT_EQ(clone->WellNames(), list.WellNames());
  // The clone owns its own vials: the same names at different addresses.
  EXPECT_NE(clone->At(1, 2), list.At(1, 2));
}

TEST(VialList, PointerListSortsByOffsetAndAppliesMasks) {
  TVialList list = TwoWells();
  TPVialList p;
  p.AddList(list);
  // AddList adds one entry for each of the 12 x 8 positions, vials with events first by offset.
  ASSERT_EQ(p.Count(), 96);
  EXPECT_EQ(p[0], list.At(0, 0));
  EXPECT_EQ(p[1], list.At(1, 2));
  EXPECT_EQ(p[2], &list.Dummy) << "positions without events follow";

  TPVialList sorted;
  // AddSorted returns the insertion index: B3 (offset 10) lands at 0 in the empty list, A1 (offset
  // 0) is put before it at 0, and a vial without events goes to the end at 2.
  EXPECT_EQ(sorted.AddSorted(list.At(1, 2)), 0);
  EXPECT_EQ(sorted.AddSorted(list.At(0, 0)), 0) << "offset 0 goes first";
  EXPECT_EQ(sorted.AddSorted(list.At(3, 3)), 2) << "a vial without events goes last";

  // One flag per event of both vials in offset order: events 3 and 4 lie in A1 (0 to 9) and event
  // 11 in B3 (10 to 14). After ApplyMask A1 keeps 2 events from offset 0 and B3 keeps 1, starting
  // at 2 right after A1's new count.
  std::vector<bool> mask(15, false);
  mask[3] = mask[4] = mask[11] = true;
  p.ApplyMask(mask);
  EXPECT_EQ(list.At(0, 0)->Count, 2);
  EXPECT_EQ(list.At(0, 0)->Offset, 0);
  EXPECT_EQ(list.At(1, 2)->Count, 1);
  EXPECT_EQ(list.At(1, 2)->Offset, 2) << "offsets run over the new counts";
}

TEST(VialList, PlateInfoTableSetsConcentrationsAndStopsAtABadNumber) {
  TVialList list;
  list.SetSize(12, 8);
  // The bad-number warning is expected in TErrorList, so warnings are switched on here and off
  // again at the end, since the setting is not per list.
  TErrorList::SetShowWarning(true);
  TErrorList::TakeAll();
  // Only lines with all eight fields and a well of the plate are kept: the short line and the Z9
  // line are dropped, so Text gets the B3 and H12 lines. The quoted sample keeps its comma, and
  // "\r" and "\n\r" end lines too.
  list.LoadFromCSVText(
      "Id,Plate,x,Sample,Well,y,Name,Concentration\r\n"
      "1,P1,x,\"Leaf, young\",B3,y,N1,0.5\r\n"
      "2,P1,x,S2,C1,y,N2\n"    // fewer than 8 fields
      "3,P1,x,S3,Z9,y,N3,1\r"  // not a well of the plate
      "4,P1,x,S4,H12,y,N4,2.25\n\r"
      "5,P1,x,S5,A2,y,N5,lots\n"
      "6,P1,x,S6,A3,y,N6,7\n");
  ASSERT_EQ(list.Text.size(), 2u);
  // Each Text row holds sample, name, well and concentration text in that order.
  EXPECT_EQ(list.Text[0], (std::array<std::string, 4>{"Leaf, young", "N1", "B3", "0.5"}));
  EXPECT_EQ(list.Text[1][2], "H12");
  EXPECT_TRUE(test::Near(list.At(1, 2)->Concentration, 0.5, 0));
  EXPECT_TRUE(test::Near(list.At(7, 11)->Concentration, 2.25, 0));
  EXPECT_EQ(list.At(0, 2)->Concentration, 0) << "lines after a bad number are not read";
  const auto lines = TErrorList::TakeAll();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("line 6"), std::string::npos) << lines[0];
  TErrorList::SetShowWarning(false);

  test::TempDir dir;
  TVialList untouched;
  untouched.SetSize(12, 8);
  // A missing file leaves the list as it was, with no Text rows.
  untouched.LoadFromCSV(dir.path() / "missing.csv");
  EXPECT_TRUE(untouched.Text.empty());
}

}  // namespace
}  // namespace quorix
