/*
 * Tests TCellInfo, the per-well record of brief lines, memo lines and flags, and TCellInfoTable,
 * the grid of such records for a 96- or 384-well plate. The cell tests cover splitting brief 3
 * into an a or b letter and the rest, titles built from the briefs, concentration detection, empty
 * filling, and duplicate marking. They also cover the binary record, including an older record
 * without a version. The table tests cover clamped and ordered selection, edits of the selected
 * cells, footnotes, pasting at a target well, and each stream version, where bad headers are
 * rejected without touching the table. Expected bytes are built by hand with Bytes and Str so each
 * layout is spelled out field by field.
 */
#include "plate_layout/cell_info.h"

#include <gtest/gtest.h>

#include "plate_test_util.h"

namespace quorix {
namespace {

using test::Bytes;
using test::Str;

// Sets the brief list directly, bypassing SetBrief3's splitting.
TCellInfo WithBriefs(std::vector<std::string> briefs) {
  TCellInfo c;
  c.Briefs() = std::move(briefs);
  return c;
}

TEST(CellInfo, Brief3SplitsOffTheFirstAOrBLetter) {
  struct Case {
    const char* text;
    const char* brief2;
    const char* brief3;
  };
  // An a in either case is taken before any b wherever it stands (xbyaz gives a and xbyz); with
  // neither letter, brief 2 is empty and all the text goes to brief 3.
  const Case cases[] = {
      {"a12", "a", "12"}, {"12A", "a", "12"}, {"b7", "b", "7"}, {"xbyaz", "a", "xbyz"},
      {"B", "b", ""},     {"c12", "", "c12"}, {"", "", ""},
  };
  for (const auto& c : cases) {
    TCellInfo info;
    info.SetBrief3(c.text);
    EXPECT_EQ(info.GetBrief(2), c.brief2) << c.text;
    EXPECT_EQ(info.GetBrief(3), c.brief3) << c.text;
    EXPECT_EQ(info.GetBrief3(), std::string(c.brief2) + c.brief3) << c.text;
  }
}

TEST(CellInfo, TitleLeavesNoSeparatorForEmptyParts) {
  // Briefs 0 to 2 join with underscores, empty ones skipped; brief 3 never appears, so 7 is left
  // out.
  EXPECT_EQ(WithBriefs({"S1", "x", "a", "7"}).Title(), "S1_x_a");
  EXPECT_EQ(WithBriefs({"S1", "", "b"}).Title(), "S1_b");
  EXPECT_EQ(WithBriefs({"", "x"}).Title(), "x");
  EXPECT_EQ(WithBriefs({"", "", "a"}).Title(), "a");
  EXPECT_EQ(TCellInfo().Title(), "");
}

TEST(CellInfo, BriefAccessGrowsTheListAndCountsLines) {
  TCellInfo c;
  EXPECT_EQ(c.GetBrief(5), "");
  EXPECT_FALSE(c.HasBriefs()) << "reading creates nothing";
  // Reading past the end creates nothing, but SetBrief(2) pads the list with empty briefs up to
  // index 2.
  c.SetBrief(2, "z");
  EXPECT_EQ(c.Briefs(), (std::vector<std::string>{"", "", "z"}));
  c.SetBrief(0, "  ");
  // Only z counts, since brief 0 holds nothing but spaces.
  EXPECT_EQ(c.LineCount(), 1) << "blank lines do not count";
  EXPECT_TRUE(c.MemoIsEmpy());
  // A memo whose lines are all empty or blank counts as empty.
  c.Memo() = {"", " "};
  EXPECT_TRUE(c.MemoIsEmpy());
  c.Memo().push_back("note");
  EXPECT_FALSE(c.MemoIsEmpy());
  EXPECT_TRUE(c.MemoEqual({"", " ", "note"}));
  c.Clear();
  EXPECT_FALSE(c.HasBriefs());
  EXPECT_FALSE(c.HasMemo());
}

TEST(CellInfo, ConcentrationFillAndDuplicates) {
  // A concentration is a brief 0 of C in either case followed by a number; the letter alone, a
  // word or a bare number is not one.
  EXPECT_TRUE(WithBriefs({"C12"}).IsConcentration());
  EXPECT_TRUE(WithBriefs({"c0.5"}).IsConcentration());
  EXPECT_FALSE(WithBriefs({"C"}).IsConcentration());
  EXPECT_FALSE(WithBriefs({"Control"}).IsConcentration());
  EXPECT_FALSE(WithBriefs({"12"}).IsConcentration());

  TCellInfo f = WithBriefs({"", "keep"});
  f.FillEmpty("xxx");
  // The list grows to four; briefs 0 and 3 are filled when empty, brief 2 stays empty and brief 1
  // keeps its text.
  EXPECT_EQ(f.Briefs(), (std::vector<std::string>{"xxx", "keep", "", "xxx"}));

  // Briefs compare without regard to case, and a match marks both cells.
  TCellInfo a = WithBriefs({"S", "x", "a", "1"}), b = WithBriefs({"s", "X", "A", "1"});
  a.MarkDuplicats(b);
  EXPECT_TRUE(a.Duplicat && b.Duplicat);
  TCellInfo c = WithBriefs({"S", "x", "", "1"}), d = WithBriefs({"S", "x", "", "1"});
  c.MarkDuplicats(d);
  EXPECT_FALSE(c.Duplicat || d.Duplicat) << "an empty part never makes a duplicate";
}

TEST(CellInfoStream, RecordLayoutAndRoundTrip) {
  TCellInfo c;
  c.Selected = true;
  c.Briefs() = {"S1", "ab"};
  TByteWriter w;
  c.SaveToStream(w);
  Bytes expected;
  // Version 2 as four bytes, the Selected byte, a byte flagging a brief list, its four-byte count,
  // each string, then a zero byte for the absent memo.
  expected.UInt(2, 4).U8(1).U8(1).UInt(2, 4);
  Str(expected, "S1");
  Str(expected, "ab");
  expected.U8(0);
  EXPECT_EQ(test::AsString(w.Bytes()), expected.str());

  TCellInfo back;
  TByteReader r(w.Bytes());
  back.LoadFromStream(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(back.Selected);
  EXPECT_EQ(back.Briefs(), c.Briefs());
  EXPECT_FALSE(back.HasMemo()) << "an absent memo stays absent";
  // Every shorter prefix of the record must throw while loading.
  test::ExpectEveryTruncationFails(test::AsString(w.Bytes()),
                                   [](TByteReader& rr) { TCellInfo().LoadFromStream(rr); });
}

TEST(CellInfoStream, OlderRecordWithoutVersionAndThreeLineBriefsLoad) {
  // The older record starts directly with the brief list; its three lines become four.
  Bytes old;
  // No version or Selected byte: the record opens with the brief flag and count, and its third
  // brief b12 is split as SetBrief3 does into b and 12.
  old.U8(1).UInt(3, 4);
  Str(old, "S7");
  Str(old, "x");
  Str(old, "b12");
  // Memo flag 1 followed by a one-line memo.
  old.U8(1).UInt(1, 4);
  Str(old, "memo");
  TCellInfo c;
  c.Selected = true;
  TByteReader r(old.str());
  c.LoadFromStream(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(c.Selected) << "the older record carries no selection";
  EXPECT_EQ(c.Briefs(), (std::vector<std::string>{"S7", "x", "b", "12"}));
  EXPECT_EQ(c.Memo(), (std::vector<std::string>{"memo"}));

  Bytes absent;
  // Two zero bytes mean no briefs and no memo, and the briefs of the previous load are gone.
  absent.U8(0).U8(0);
  TByteReader r2(absent.str());
  c.LoadFromStream(r2);
  EXPECT_FALSE(c.HasBriefs());
}

TEST(CellInfoStream, AbsurdListCountsFailBeforeAllocating) {
  Bytes b;
  // A count of 0x7FFFFFFF, and 0xFFFFFFFF read as negative, must throw rather than reserve room
  // for that many strings.
  b.UInt(2, 4).U8(0).U8(1).UInt(0x7FFFFFFF, 4);
  TCellInfo c;
  TByteReader r(b.str());
  EXPECT_THROW(c.LoadFromStream(r), EStreamReadError);
  Bytes neg;
  neg.UInt(2, 4).U8(0).U8(1).UInt(0xFFFFFFFF, 4);
  TByteReader r2(neg.str());
  EXPECT_THROW(c.LoadFromStream(r2), EStreamReadError);
}

// --- table -----------------------------------------------------------------------------------

TEST(CellInfoTable, SelectionIsClampedAndReportedInRowMajorOrder) {
  TCellInfoTable t;
  t.PlateType = pt96;
  EXPECT_EQ(t.SelectedRect(), (TCellRect{-1, 0, 0, 0}));
  // The corners may come in either order; true replaces the selection and false adds to it.
  t.SetSelection({9, 13}, {6, 10}, true);  // clamped to rows 6..7, columns 10..11
  EXPECT_EQ(t.SelectedCount(), 4);
  // TCellRect holds left column, top row, right column, bottom row.
  EXPECT_EQ(t.SelectedRect(), (TCellRect{10, 6, 11, 7}));
  t.SetSelection({0, 0}, {0, 1}, false);
  EXPECT_EQ(t.SelectedCount(), 6);
  t.Cell(0, 1).Tag = 1;
  t.Cell(0, 0).Tag = 2;
  // Sorting is by Tag and then row by row: the four Tag 0 cells (6, 10) to (7, 11), then (0, 1)
  // with Tag 1, then (0, 0) with Tag 2.
  const auto sorted = t.SelectedList(true);
  EXPECT_EQ(sorted[0], (TGridPoint{6, 10})) << "Tag 0 cells first";
  EXPECT_EQ(sorted[4], (TGridPoint{0, 1}));
  EXPECT_EQ(sorted[5], (TGridPoint{0, 0}));
  t.SetSelection({3, 3}, {3, 3}, true);
  EXPECT_EQ(t.SelectedList(false), (std::vector<TGridPoint>{{3, 3}}));
}

TEST(CellInfoTable, EditsOfTheSelectedCells) {
  TCellInfoTable t;
  t.Cell(0, 0).Briefs() = {"S1", "x", "a", "1"};
  t.Cell(0, 1).Briefs() = {"S1", "x", "a", "9"};
  t.Cell(1, 0).Briefs() = {"S2", ""};
  t.SetSelection({0, 0}, {1, 1}, true);
  // (0, 0) and (0, 1) differ only in brief 3, which the title omits, so S1_x_a appears once; (1,
  // 1) has no briefs.
  EXPECT_EQ(t.SelectedTitles(), "S1_x_a,S2") << "distinct titles; cells without one add nothing";

  // Briefs 0 and 1 are swapped and empties filled as FillEmpty does: S2 with an empty brief 1
  // becomes xxx, S2, empty, xxx.
  t.SwopBriefs12();
  EXPECT_EQ(t.Cell(1, 0).Briefs(), (std::vector<std::string>{"xxx", "S2", "", "xxx"}));
  EXPECT_EQ(t.Cell(0, 0).GetBrief(0), "x");
  // Brief 1 trades places with joined briefs 2 and 3: (0, 0) now holds x, S1, a, 1, so brief 1
  // becomes a1 and S1 goes through SetBrief3.
  t.SwopBriefs23();
  EXPECT_EQ(t.Cell(0, 0).GetBrief(1), "a1");
  EXPECT_EQ(t.Cell(0, 0).GetBrief3(), "S1") << "brief 1 written through Brief3 (no a or b in it)";

  t.SetSelectedBriefs(0, "same");
  t.SelectedMemos({"m"});
  EXPECT_EQ(t.Cell(1, 1).GetBrief(0), "same");
  EXPECT_EQ(t.Cell(1, 1).Memo(), (std::vector<std::string>{"m"}));
  EXPECT_EQ(t.Cell(2, 2).GetBrief(0), "") << "not selected";
}

TEST(CellInfoTable, FootNotesAndDuplicates) {
  TCellInfoTable t;
  EXPECT_TRUE(t.FootNotes().empty());
  t.Cell(15, 23).Memo() = {"late", "second"};
  t.Cell(0, 1).Memo() = {"early"};
  t.Cell(3, 3).Memo() = {" "};
  // Row by row: a star and the well name (row letter, column + 1), then each memo line after a
  // tab; blank memos add nothing.
  EXPECT_EQ(t.FootNotes(), (std::vector<std::string>{"*A2", "\tearly", "*P24", "\tlate", "\tsecond"}));

  for (auto [r, c] : {std::pair{0, 0}, std::pair{5, 5}, std::pair{9, 9}})
    t.Cell(r, c).Briefs() = {"S", "x", "a", "1"};
  t.Cell(2, 2).Duplicat = true;
  // Old marks are cleared, then every cell whose four briefs match another's is marked.
  t.MarkDuplicats();
  EXPECT_TRUE(t.Cell(0, 0).Duplicat && t.Cell(5, 5).Duplicat && t.Cell(9, 9).Duplicat);
  EXPECT_FALSE(t.Cell(2, 2).Duplicat) << "old marks are cleared first";
}

TEST(CellInfoTable, PastingPlacesTheFirstSelectedCellAtTheTarget) {
  TCellInfoTable src, dst;
  src.Cell(2, 3).Briefs() = {"first"};
  src.Cell(2, 4).Briefs() = {"second"};
  src.Cell(3, 3).Memo() = {"memo"};
  src.SetSelection({2, 3}, {3, 4}, true);
  // Offsets from the first selected cell are kept: source (2, 4) lands at (14, 23) and (3, 3) at
  // (15, 22).
  dst.Assign(TWellPoint{22, 14}, src);  // column 22, row 14
  EXPECT_EQ(dst.Cell(14, 22).GetBrief(0), "first");
  EXPECT_EQ(dst.Cell(14, 23).GetBrief(0), "second");
  EXPECT_EQ(dst.Cell(15, 22).Memo(), (std::vector<std::string>{"memo"}));
  EXPECT_EQ(dst.SelectedCount(), 0) << "only briefs and memo are copied";
  EXPECT_FALSE(dst.IsEqual(src));
  dst.Assign(src);
  EXPECT_TRUE(dst.IsEqual(src));
  EXPECT_TRUE(src.Clon()->IsEqual(src));
}

// Version, title, plate type byte from version 2, dilution factor and number from version 3, then
// row and column counts.
Bytes TableHeader(int32_t version, std::string_view title, int rows, int cols) {
  Bytes b;
  b.UInt(uint32_t(version), 4);
  Str(b, title);
  if (version > 1) b.U8(pt96);
  if (version > 2) b.F32(3.0f).UInt(9, 4);
  b.UInt(uint32_t(rows), 4).UInt(uint32_t(cols), 4);
  return b;
}

TEST(CellInfoTableStream, EveryVersionLoadsAndTheCurrentOneRoundTrips) {
  TCellInfoTable t;
  t.Title = "Plate X";
  t.DilutionFactor = 1.5f;
  t.DilutionNumber = 7;
  t.Cell(15, 23).Briefs() = {"last"};
  t.Cell(0, 0).Selected = true;
  TByteWriter w;
  t.SaveToStream(w);
  TCellInfoTable back;
  TByteReader r(w.Bytes());
  back.LoadFromStream(r);
  EXPECT_TRUE(r.AtEnd());
  TByteWriter again;
  back.SaveToStream(again);
  // Saving the loaded table reproduces the bytes exactly.
  EXPECT_EQ(again.Bytes(), w.Bytes());

  // Version 1: no plate type (8 rows mean 96 wells), no dilution; records of older cells.
  for (int version : {1, 2, 3}) {
    Bytes b = TableHeader(version, "old", 8, 12);
    for (int i = 0; i < 96; ++i) {
      // Older cell records: brief flag, one brief, no memo; record 95 holds H12 and lands at row
      // 7, column 11.
      b.U8(1).UInt(1, 4);
      Str(b, i == 95 ? "H12" : "w");
      b.U8(0);
    }
    TCellInfoTable v;
    TByteReader rv(b.str());
    v.LoadFromStream(rv);
    EXPECT_TRUE(rv.AtEnd()) << version;
    EXPECT_EQ(v.PlateType, pt96) << version;
    EXPECT_EQ(v.Cell(7, 11).GetBrief(0), "H12") << version;
    EXPECT_EQ(v.Cell(8, 0).GetBrief(0), "") << version;
    // Before version 3 the dilution number keeps its default; version 3 reads the 9 written by
    // TableHeader.
    EXPECT_EQ(v.DilutionNumber, version > 2 ? 9 : TCellInfoTable::kDefaultDilutionNumber) << version;
  }
  // Version 1 with 16 rows is taken as 384 wells; each cell record is two zero bytes.
  Bytes v1big = TableHeader(1, "", 16, 24);
  for (int i = 0; i < 384; ++i) v1big.U8(0).U8(0);
  TCellInfoTable big;
  TByteReader rb(v1big.str());
  big.LoadFromStream(rb);
  EXPECT_EQ(big.PlateType, pt384);
}

TEST(CellInfoTableStream, ExtraRowsAreDroppedAndBadRecordsChangeNothing) {
  Bytes b = TableHeader(3, "wide", 17, 25);
  for (int i = 0; i < 17 * 25; ++i) {
    b.U8(1).UInt(1, 4);
    Str(b, std::to_string(i));
    b.U8(0);
  }
  TCellInfoTable t;
  TByteReader r(b.str());
  t.LoadFromStream(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(t.Cell(0, 23).GetBrief(0), "23");
  // Each 25-entry file row loses its last entry, so record 25 starts table row 1, and the 17th row
  // is dropped.
  EXPECT_EQ(t.Cell(1, 0).GetBrief(0), "25") << "the 25th column of the file is dropped";

  const TCellInfoTable before = t;
  // Negative, huge and over-large dimensions must each throw.
  for (auto [rows, cols] : {std::pair{-1, 24}, std::pair{0x7FFFFFFF, 0x7FFFFFFF}, std::pair{1000, 1000}}) {
    Bytes bad = TableHeader(3, "bad", rows, cols);
    bad.U8(0).U8(0);
    TByteReader rb(bad.str());
    EXPECT_THROW(t.LoadFromStream(rb), EStreamReadError) << rows << "x" << cols;
  }
  Bytes type;
  // A header whose plate type byte is 7, no known type, must throw.
  type.UInt(3, 4).UInt(0, 4).U8(7).F32(2).UInt(14, 4).UInt(0, 4).UInt(0, 4);  // plate type 7
  TByteReader rt(type.str());
  EXPECT_THROW(t.LoadFromStream(rt), EStreamReadError);
  // None of the failed loads altered the table.
  EXPECT_TRUE(t.IsEqual(before));
}

TEST(CellInfoTableFile, SaveLoadAndMissingFile) {
  test::TempDir dir;
  TCellInfoTable t;
  t.Title = "  spaced  ";
  t.Cell(4, 4).Briefs() = {"x"};
  // The title comes back trimmed; Load returns false for a missing or too short file and keeps the
  // table as it was.
  t.Save(dir.path() / "table.bin");
  TCellInfoTable back;
  EXPECT_TRUE(back.Load(dir.path() / "table.bin"));
  EXPECT_EQ(back.Title, "spaced");
  EXPECT_EQ(back.Cell(4, 4).GetBrief(0), "x");
  EXPECT_FALSE(back.Load(dir.path() / "missing.bin"));
  // Three bytes cannot even hold the four-byte version.
  test::WriteFile(dir.path() / "short.bin", "\x03\x00\x00");
  EXPECT_FALSE(back.Load(dir.path() / "short.bin"));
  EXPECT_EQ(back.Cell(4, 4).GetBrief(0), "x") << "a failed load keeps the table";
}

}  // namespace
}  // namespace quorix
