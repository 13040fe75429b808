/*
 * Tests a plate grid end to end. Painting on a recording canvas lays out wells and headers, and
 * the tests then read the computed bounds and the draw events. The grid's naming and index helpers
 * are checked against row-major order. Pointer gestures are replayed through a test area whose
 * handlers the grid takes over and later gives back. The well lists, binary streams and annotation
 * files are written, parsed and read back, including across plate sizes.
 */
#include "plate_layout/plate_grid.h"

#include <gtest/gtest.h>

#include "plate_test_util.h"

namespace quorix {
namespace {

using Op = TRecordingCanvas::Op;
using test::Bytes;
using test::TTestArea;

// The recording canvas measures "H" 7.2 and "0" 14.4 pixels at 9 pt: the headers are 14 wide
// and 14 high.
void Layout(TPlateGrid& grid, double w, double h) {
  // Layout is only computed during Paint, so every test that reads Bounds, WellWidth or CellRect
  // must paint first; the canvas size is the area the plate fills.
  TRecordingCanvas canvas(w, h);
  grid.Paint(canvas);
}

// Each case pins the grid bounds, the slot size and the inset rectangles of the first and last
// cell. Keeping the aspect gives square wells in all three such cases; without it the bounds fill
// the whole 640 x 480.
TEST(PlateGridLayout, SlotsHeadersAndBoundsFor96And384Wells) {
  struct Case {
    TPlateType type;
    bool keepAspect;
    double w, h;
    TRectF bounds;
    int wellW, wellH;
    TRectF first, last;  // cells A1 and the last one
  };
  // On a 96-well plate cell A1 starts at 15, the 14-pixel header plus a margin of 1; the 384-well
  // cases have margin 0 and start at 14.
  const Case cases[] = {
      // g = 625, l = 465 -> with the aspect l = 416.
      {pt96, true, 640, 480, {0, 0, 640, 431}, 52, 52, {15, 15, 65, 65}, {588, 379, 638, 429}},
      {pt96, false, 640, 480, {0, 0, 640, 480}, 52, 58, {15, 15, 65, 71}, {588, 422, 638, 478}},
      // A wide area: the plate is 3 : 2 and starts at the left.
      {pt96, true, 1000, 300, {0, 0, 442, 299}, 35, 35, {15, 15, 48, 48}, {406, 263, 439, 296}},
      {pt384, false, 640, 480, {0, 0, 640, 480}, 26, 29, {14, 14, 40, 43}, {613, 450, 639, 479}},
      {pt384, true, 640, 480, {0, 0, 640, 431}, 26, 26, {14, 14, 40, 40}, {613, 404, 639, 430}},
  };
  for (const auto& c : cases) {
    TPlateGrid grid;
    grid.KeepAspect = c.keepAspect;
    grid.SetPlateType(c.type);
    Layout(grid, c.w, c.h);
    const std::string what = std::to_string(grid.ColCount()) + " cols, keep " + std::to_string(c.keepAspect);
    EXPECT_EQ(grid.Bounds, c.bounds) << what;
    EXPECT_EQ(grid.WellWidth, c.wellW) << what;
    EXPECT_EQ(grid.WellHeight, c.wellH) << what;
    EXPECT_EQ(grid.CellRect(0, 0), c.first) << what;
    EXPECT_EQ(grid.CellRect(grid.ColCount() - 1, grid.RowCount() - 1), c.last) << what;
    // The header size comes only from measuring text at 9 pt, so it is 14 for both plate types and
    // every area size.
    EXPECT_EQ(grid.TextWidth, 14);
    EXPECT_EQ(grid.TextHeight, 14);
    // A column header's left edge lies one pixel plus the margin to the left of its cell's inset
    // rectangle.
    EXPECT_EQ(grid.Cols[1]->Bounds.left, grid.CellRect(1, 0).left - grid.Margin - 1) << what;
    // Row headers are 13 wide, start below the 14-pixel column header row and are one slot high.
    EXPECT_EQ(grid.Rows[0]->Bounds, (TRectF{0, 14, 13, 14.0 + c.wellH})) << what;
    // SelWell is the top-left corner box, exactly the header width and height.
    EXPECT_EQ(grid.SelWell->Bounds, (TRectF{0, 0, 14, 14}));
  }
}

// Against the header offset of 15, 87 x 63 leaves 72 / 24 = 3 and 48 / 16 = 3 pixels per slot. At
// 86 the width gives 71 / 24, under 3, so nothing is painted.
TEST(PlateGridLayout, TooSmallAreasDrawNothing) {
  for (auto [w, h, drawn] :
       {std::tuple{87.0, 63.0, true}, std::tuple{86.0, 63.0, false}, std::tuple{30.0, 20.0, false}}) {
    TPlateGrid grid;
    grid.SetPlateType(pt384);
    TRecordingCanvas canvas(w, h);
    grid.Paint(canvas);
    EXPECT_EQ(!canvas.Calls().empty(), drawn) << w << " x " << h << ": 3 pixels per slot are the least";
  }
  // A default-constructed grid has no plate type and no cells, so painting makes no canvas calls
  // at all.
  TPlateGrid none;
  TRecordingCanvas canvas;
  none.Paint(canvas);
  EXPECT_TRUE(canvas.Calls().empty()) << "a grid without wells draws nothing";
}

TEST(PlateGridLayout, PaintOrderHeadersAndDrawCellEvents) {
  TTestArea area;
  TPlateGrid grid(&area);
  grid.SetPlateType(pt96);
  // Cell takes row then column, whereas CellRect and the draw event give column then row; this
  // disables column 1 of row A.
  grid.Cell(0, 1)->SetEnabled(false);
  std::vector<std::pair<int, int>> drawn;
  grid.OnPlateDrawCell = [&](TCanvas&, int32_t col, int32_t row, const TRectF& r) {
    drawn.emplace_back(col, row);
    EXPECT_EQ(r, grid.CellRect(col, row));
  };
  TRecordingCanvas canvas(640, 480);
  area.PaintOn(canvas);
  // Draw events run across a row first, so after (0, 0) the skipped (1, 0) leaves (2, 0) as the
  // second entry.
  EXPECT_EQ(drawn.size(), 95u) << "disabled cells raise no draw event";
  EXPECT_EQ(drawn[1], (std::pair{2, 0}));
  EXPECT_EQ(canvas.Calls()[0].op, Op::Polygon) << "the white area with its rounded border first";
  const auto texts = canvas.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "12"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "H"), texts.end());
  EXPECT_EQ(grid.PaintCount, 1);
  // With a text height of 14, the message makes the area's top 30.
  EXPECT_EQ(grid.PlateTop(), 44) << "text height + the area's top";
  EXPECT_EQ(grid.PlateLeft(), 24);

  grid.SetSelected(true);
  TRecordingCanvas green(640, 480);
  area.PaintOn(green);
  int greenHeaders = 0;
  for (const auto* f : green.CallsOf(Op::FillRect)) greenHeaders += f->color == kHeaderGreen;
  // The count covers the 12 column headers, 8 row headers and the corner box, each filled with
  // kHeaderGreen once selected-only mode is on.
  EXPECT_EQ(greenHeaders, 12 + 8 + 1) << "headers and corner turn green in selected-only mode";
}

// WellName takes column then row: row 15 gives the letter P and column 23 gives 24.
TEST(PlateGrid, NamesIndexesAndPlateTypes) {
  EXPECT_EQ(TPlateGrid::WellName(0, 0), "A1");
  EXPECT_EQ(TPlateGrid::WellName(23, 15), "P24");
  TPlateGrid grid;
  std::vector<TPlateType> raised;
  grid.OnPlateType = [&](TPlateType t) { raised.push_back(t); };
  EXPECT_EQ(grid.RowCount(), 0) << "created without wells";
  grid.SetPlateType(pt96);
  // On 96 wells an index is row * 12 + col, so 95 is column 11, row 7, and 96 or -1 fall outside
  // and give (-1, -1).
  EXPECT_EQ(grid.IndexToColRow(96), (TWellPoint{-1, -1}));
  EXPECT_EQ(grid.IndexToColRow(95), (TWellPoint{11, 7}));
  EXPECT_EQ(grid.IndexToColRow(-1), (TWellPoint{-1, -1}));
  EXPECT_EQ(grid.ColRowToIndex(11, 7), 95);
  EXPECT_EQ(grid.Margin, 1);
  grid.SetPlateType(pt384);
  // With 24 columns the same index 96 becomes row 4, column 0.
  EXPECT_EQ(grid.IndexToColRow(96), (TWellPoint{0, 4}));
  EXPECT_EQ(grid.ColRowToIndex(0, 4), 96);
  EXPECT_EQ(grid.RowCount(), 16);
  EXPECT_EQ(grid.ColCount(), 24);
  EXPECT_EQ(grid.Margin, 0);
  EXPECT_EQ(grid.Rows[15]->text, "P");
  // Setting pt384 a second time raises no OnPlateType event, which is why the recorded list holds
  // three entries.
  grid.SetPlateType(pt384);
  grid.SetPlateType(ptNone);
  EXPECT_EQ(grid.RowCount(), 0) << "no plate type: no wells";
  EXPECT_EQ(raised, (std::vector<TPlateType>{pt96, pt384, ptNone})) << "only changes are raised";

  grid.SetPlateType(pt96);
  auto histo = [] {
    auto h = std::make_unique<Thistogram>();
    h->CreateXScale(0, 1, 4);
    h->AddValue(0.5);
    return h;
  };
  // The histogram builder gives each cell a fresh histogram with one value, enough for HasHisto
  // and IndexToColRowExisted to count the cell.
  grid.Cell(0, 3)->SetHisto(histo());
  grid.Cell(2, 1)->SetHisto(histo());
  grid.Cell(1, 0)->SetHisto(histo());
  grid.Cell(1, 0)->SetEnabled(false);
  // Only enabled cells with a histogram count, in row-major order. Row 0 column 3 comes first,
  // disabled row 1 column 0 is skipped, then row 2 column 1 follows; the result is column first.
  EXPECT_EQ(grid.IndexToColRowExisted(0), (TWellPoint{3, 0}));
  EXPECT_EQ(grid.IndexToColRowExisted(1), (TWellPoint{1, 2})) << "disabled cells do not exist";
  EXPECT_EQ(grid.IndexToColRowExisted(2), (TWellPoint{-1, -1}));
  EXPECT_TRUE(grid.HasHisto(2, 1));
  EXPECT_FALSE(grid.HasHisto(2, 2));
  EXPECT_FALSE(grid.HasStandard());
  grid.Cell(7, 11)->Standard = true;
  EXPECT_TRUE(grid.HasStandard());

  grid.Cell(0, 3)->SetCluster(4);
  // With a colour given, every cell with a histogram takes it, while cells without one keep
  // kCellGrey.
  grid.SetClusterColors(0xFF111111);
  EXPECT_EQ(grid.GetColor(0, 3), 0xFF111111u);
  EXPECT_EQ(grid.GetColor(0, 0), kCellGrey) << "cells without a histogram keep their colour";
  grid.SetClusterColors();
  // Without an argument each histogram cell takes its cluster's colour; cells never given a
  // cluster use ClusterColor(-1).
  EXPECT_EQ(grid.GetColor(0, 3), ClusterColor(4));
  EXPECT_EQ(grid.GetColor(2, 1), ClusterColor(-1));
  // OnIsWellEnabled drops the 12 wells of row 1, so Enumerate returns 84. Its entry 12 is then the
  // first well of row 2.
  grid.OnIsWellEnabled = [](int32_t row, int32_t) { return row != 1; };
  EXPECT_EQ(grid.Enumerate().size(), 84u);
  EXPECT_EQ(grid.Enumerate()[12]->Row, 2);
  // After RemoveCells the cells remain reachable through Cell, but their histograms are gone.
  grid.RemoveCells();
  EXPECT_EQ(grid.Cell(0, 3)->GetHisto(), nullptr);
}

// --- pointer -------------------------------------------------------------------------------

struct Pointer {
  // RightDown stands for a full right-button press and release at one spot.
  enum Kind { Down, Move, Up, RightDown } kind;
  const char* well;  // a cell name, or "corner" or "gap"
  TPlateShiftState shift{};
};

// One scripted gesture together with the selection and the number of OnSelection events it must
// leave.
struct Sequence {
  const char* what;
  std::vector<Pointer> steps;
  std::vector<std::string> selected;  // in row-major order
  int gridEvents;                     // OnSelection of the grid
};

// Each test gets a 96-well grid attached to a test area, painted at 640 x 480 so that CellRect
// gives real positions for the pointer.
class PlateGridPointer : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.reset();  // the old grid gives the area's handlers back before the new one takes them
    gridEvents = 0;
    moves.clear();
    rightDowns.clear();
    grid = std::make_unique<TPlateGrid>(&area);
    grid->SetPlateType(pt96);
    TRecordingCanvas canvas(640, 480);
    area.PaintOn(canvas);
    grid->OnSelection = [this] { ++gridEvents; };
    // The mouse callbacks pass row before column, so the names are built with the arguments
    // swapped.
    grid->OnPlateMouseMove = [this](int32_t row, int32_t col) {
      moves.push_back(TPlateGrid::WellName(col, row));
    };
    grid->OnPlateMouseRightDown = [this](int32_t row, int32_t col) {
      rightDowns.push_back(TPlateGrid::WellName(col, row));
    };
  }
  // Turns a cell name into the centre of its inset rectangle. "corner" hits the selected-only
  // toggle box and "gap" lies below the bottom row.
  TPointF At(const std::string& well) const {
    if (well == "corner") return {5, 5};
    if (well == "gap") return {300, 470};  // below the plate
    int32_t row = 0, col = 0;
    EXPECT_TRUE(ParseWellName(well, row, col)) << well;
    const TRectF r = grid->CellRect(col, row);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Every step goes through the area as a real pointer event would, so the grid sees only what its
  // installed handlers receive.
  void Run(const std::vector<Pointer>& steps) {
    for (const auto& s : steps) {
      const TPointF p = At(s.well);
      switch (s.kind) {
        case Pointer::Down:
          area.Down(p.x, p.y, s.shift);
          break;
        case Pointer::Move:
          area.Move(p.x, p.y, s.shift);
          break;
        case Pointer::Up:
          area.Up(p.x, p.y, s.shift);
          break;
        case Pointer::RightDown:
          area.Down(p.x, p.y, s.shift, pbRight);
          area.Up(p.x, p.y, s.shift, pbRight);
          break;
      }
    }
  }
  // Collects names in row-major order, which the expected lists in the sequences must follow.
  std::vector<std::string> Selected() const {
    std::vector<std::string> names;
    for (int32_t r = 0; r < grid->RowCount(); ++r)
      for (int32_t c = 0; c < grid->ColCount(); ++c)
        if (grid->Cell(r, c)->GetSelected()) names.push_back(TPlateGrid::WellName(c, r));
    return names;
  }

  TTestArea area;
  std::unique_ptr<TPlateGrid> grid;
  int gridEvents = 0;
  std::vector<std::string> moves, rightDowns;
};

TEST_F(PlateGridPointer, SequencesGiveTheSelectionAndEvents) {
  const TPlateShiftState shift{true, false, false}, ctrl{false, true, false}, alt{false, false, true};
  const Pointer::Kind D = Pointer::Down, M = Pointer::Move, U = Pointer::Up;
  // The event counts include one for each release on a cell. A second click on the only selected
  // cell clears it, and a click on one of several selected cells clears all of them. A plain drag
  // keeps the rectangle from the press to the latest move, while a ctrl drag only adds the cells
  // it stops on.
  const std::vector<Sequence> sequences = {
      {"a click", {{D, "B2"}, {U, "B2"}}, {"B2"}, 1},
      {"a second click on the only selected cell", {{D, "B2"}, {U, "B2"}, {D, "B2"}, {U, "B2"}}, {}, 2},
      {"a click elsewhere", {{D, "B2"}, {U, "B2"}, {D, "C5"}, {U, "C5"}}, {"C5"}, 2},
      {"a click on a selected cell of several",
       {{D, "A1"}, {M, "A2"}, {U, "A2"}, {D, "A1"}, {U, "A1"}},
       {},
       2},
      {"shift extends from the anchor",
       {{D, "A1"}, {U, "A1"}, {D, "B3", shift}, {U, "B3", shift}},
       {"A1", "A2", "A3", "B1", "B2", "B3"},
       2},
      {"shift without an anchor starts at A1",
       {{D, "B2", shift}, {U, "B2", shift}},
       {"A1", "A2", "B1", "B2"},
       1},
      {"ctrl toggles",
       {{D, "A1"}, {U, "A1"}, {D, "C3", ctrl}, {U, "C3"}, {D, "A1", alt}, {U, "A1"}},
       {"C3"},
       3},
      {"a drag selects the rectangle",
       {{D, "B2"}, {M, "C4"}, {M, "D3"}, {U, "D3"}},
       {"B2", "B3", "C2", "C3", "D2", "D3"},
       1},
      {"a drag back shrinks the rectangle", {{D, "B2"}, {M, "D4"}, {M, "B3"}, {U, "B3"}}, {"B2", "B3"}, 1},
      {"a ctrl drag adds each cell passed",
       {{D, "A1", ctrl}, {M, "A5", ctrl}, {M, "C5", ctrl}, {U, "C5", ctrl}},
       {"A1", "A5", "C5"},
       1},
      {"moves without a press select nothing", {{M, "A1"}, {M, "B2"}}, {}, 0},
      {"a press outside the cells", {{D, "gap"}, {M, "B2"}, {U, "B2"}}, {}, 1},
      {"a right click", {{D, "A1"}, {U, "A1"}, {Pointer::RightDown, "D4"}}, {"A1"}, 1},
      // The corner toggles selected-only mode: its setter raises the event, the release again.
      {"a click on the corner", {{D, "corner"}, {U, "corner"}}, {}, 2},
      {"a drag ending on the corner", {{D, "A1"}, {M, "corner"}, {U, "corner"}}, {"A1"}, 1},
  };
  // SetUp is called again for each sequence so that every one starts from a fresh, unselected,
  // painted grid.
  for (const auto& s : sequences) {
    SetUp();
    Run(s.steps);
    EXPECT_EQ(Selected(), s.selected) << s.what;
    EXPECT_EQ(gridEvents, s.gridEvents) << s.what;
    // After each release the gesture state is reset, whatever the sequence did.
    EXPECT_EQ(grid->SelectionMode, smNone) << s.what << ": every release ends the gesture";
    EXPECT_FALSE(grid->FDisableOnSelect) << s.what;
  }
}

TEST_F(PlateGridPointer, RightClicksMovesCursorAndTheCancelledClick) {
  // Right clicks and moves go to the owner's callbacks by name without changing the selection.
  Run({{Pointer::RightDown, "D4"}, {Pointer::Move, "H12"}});
  EXPECT_EQ(rightDowns, (std::vector<std::string>{"D4"}));
  EXPECT_EQ(moves, (std::vector<std::string>{"H12"}));
  Run({{Pointer::Move, "corner"}});
  EXPECT_EQ(area.cursor, pcHandPoint);
  Run({{Pointer::Move, "gap"}});
  EXPECT_EQ(area.cursor, pcDefault);
  EXPECT_FALSE(grid->GetSelected());
  // Clicking the corner box flips selected-only mode, and the box colour follows: green when on,
  // opaque white when off.
  Run({{Pointer::Down, "corner"}, {Pointer::Up, "corner"}});
  EXPECT_TRUE(grid->GetSelected());
  EXPECT_EQ(grid->SelWell->Backcolor, kHeaderGreen);
  Run({{Pointer::Down, "corner"}, {Pointer::Up, "corner"}});
  EXPECT_EQ(grid->SelWell->Backcolor, 0xFFFFFFFFu);

  std::vector<std::string> asked;
  // Returning false from OnPlateMouseDown refuses the gesture. The owner is asked once, at the
  // press, and the later move and release select nothing.
  grid->OnPlateMouseDown = [&](int32_t row, int32_t col) {
    asked.push_back(TPlateGrid::WellName(col, row));
    return false;
  };
  Run({{Pointer::Down, "E5"}, {Pointer::Move, "F6"}, {Pointer::Up, "F6"}});
  EXPECT_EQ(asked, (std::vector<std::string>{"E5"}));
  EXPECT_TRUE(Selected().empty()) << "the owner refused the click";
}

TEST_F(PlateGridPointer, CellEventsReachTheOwnerOnlyInSelectedOnlyModeOutsideGestures) {
  // DisableOnSelection suppresses exactly the next selection event and then clears itself.
  grid->DisableOnSelection = true;
  grid->SetSelected(true);
  EXPECT_EQ(gridEvents, 0) << "DisableOnSelection swallows one event";
  EXPECT_FALSE(grid->DisableOnSelection);
  // In selected-only mode a selection made by the program raises one event per cell, here the 2 x
  // 2 rectangle.
  grid->SelectRectangle({0, 0}, {1, 1});
  EXPECT_EQ(gridEvents, 4) << "one per cell selected by the program";
  gridEvents = 0;
  Run({{Pointer::Down, "C3"}, {Pointer::Move, "D4"}, {Pointer::Up, "D4"}});
  EXPECT_EQ(gridEvents, 1) << "during a gesture only the release reports";
  grid->SetSelected(false);
  gridEvents = 0;
  // With selected-only mode off, the same call raises no event.
  grid->SelectRectangle({5, 5}, {5, 6});
  EXPECT_EQ(gridEvents, 0);
}

// The grid chains onto an area's existing mouse handlers, calling them before its own. It restores
// them, and clears the paint handler, when it is destroyed or moved to another area.
TEST_F(PlateGridPointer, TheAreasOwnHandlersRunFirstAndComeBack) {
  TTestArea own;
  std::vector<std::string> log;
  own.OnMouseDown = [&](TPlateButton, TPlateShiftState, double, double) { log.push_back("own down"); };
  own.OnMouseUp = [&](TPlateButton, TPlateShiftState, double, double) { log.push_back("own up"); };
  {
    TPlateGrid g(&own);
    g.SetPlateType(pt96);
    g.OnSelection = [&] { log.push_back("grid selection"); };
    TRecordingCanvas canvas(640, 480);
    own.PaintOn(canvas);
    own.Down(40, 40);
    own.Up(40, 40);
    EXPECT_TRUE(g.Cell(0, 0)->GetSelected());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"own down", "own up", "grid selection"}));
  own.Down(40, 40);
  EXPECT_EQ(log.back(), "own down") << "the grid gave the handlers back";
  EXPECT_FALSE(own.paint) << "and its paint handler";

  // A grid made without an area moves onto one later, and from it onto another.
  TTestArea other;
  TPlateGrid late;
  late.SetPlateType(pt96);
  // SetImage attaches a grid made without an area; a second SetImage hands the first area's
  // handlers back and takes over the new one.
  late.SetImage(&own);
  EXPECT_TRUE(own.paint);
  TRecordingCanvas canvas(640, 480);
  own.PaintOn(canvas);
  own.Down(40, 40);
  own.Up(40, 40);
  EXPECT_TRUE(late.Cell(0, 0)->GetSelected());
  EXPECT_EQ(log.back(), "own up") << "the area's own handlers still run first";
  late.SetImage(&other);
  own.Down(40, 40);
  EXPECT_EQ(log.back(), "own down");
  EXPECT_FALSE(own.paint);
  EXPECT_TRUE(other.paint);
}

TEST_F(PlateGridPointer, SelectionQueriesFollowTheSelectionOrder) {
  // Selects C3, then ctrl-adds A2 and B1, so the selection order differs from row-major order.
  Run({{Pointer::Down, "C3"}, {Pointer::Up, "C3"}});
  Run({{Pointer::Down, "A2", {false, true, false}}, {Pointer::Up, "A2"}});
  Run({{Pointer::Down, "B1", {false, true, false}}, {Pointer::Up, "B1"}});
  EXPECT_EQ(grid->SelectedCount(), 3);
  int32_t col, row;
  // SelectedColRow counts in row-major order, where A2 (row 0) precedes B1 and C3; an index past
  // the count gives column -1.
  grid->SelectedColRow(0, col, row);
  EXPECT_EQ(TPlateGrid::WellName(col, row), "A2") << "row-major order";
  grid->SelectedColRow(3, col, row);
  EXPECT_EQ(col, -1);
  EXPECT_EQ(grid->SelectedWell(3), nullptr);

  for (const char* w : {"C3", "A2", "B1", "D4"}) {
    int32_t r, c;
    ParseWellName(w, r, c);
    // A DataCount above zero marks a well as having events, which is what SelectedList filters on.
    grid->Cell(r, c)->DataCount = 10;
  }
  // In selected-only mode SelectedList returns the selected wells with events, in the order they
  // were selected, leaving out wells that are administratively disabled.
  grid->SetSelected(true);
  std::vector<std::string> order;
  for (TGridCell* c : grid->SelectedList()) order.push_back(TPlateGrid::WellName(c->Col, c->Row));
  EXPECT_EQ(order, (std::vector<std::string>{"C3", "A2", "B1"})) << "in the order the user selected them";
  grid->Cell(0, 1)->SetAdminEnabled(false);
  EXPECT_EQ(grid->SelectedList().size(), 2u) << "disabled wells are left out";
  grid->SetSelected(false);
  // Outside selected-only mode it returns every enabled well with events: C3, B1 and D4, since A2
  // is now disabled.
  EXPECT_EQ(grid->SelectedList().size(), 3u) << "all enabled wells with events outside selected-only mode";

  grid->Cell(6, 6)->SetCluster(3);
  grid->Cell(7, 0)->SetCluster(3);
  // SelectCluster replaces the selection with the cells of that cluster, here G7 and H1.
  grid->SelectCluster(3);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"G7", "H1"}));
  // Index 13 is row 1, column 1, so B2 replaces the cluster selection.
  grid->SelectIndex(13);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"B2"}));
  grid->SelectIndex(96);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"B2"})) << "an index beyond the plate changes nothing";
  grid->DeselectAll();
  EXPECT_EQ(grid->SelectedCount(), 0);
}

// --- files and streams -----------------------------------------------------------------------

TEST(PlateGridFiles, DisabledAndStandardWellFiles) {
  // Both files hold a version line followed by one "row,col" line per well, each ended with CR LF,
  // in row-major order.
  test::TempDir dir;
  TPlateGrid grid;
  grid.SetPlateType(pt96);
  grid.Cell(0, 5)->SetAdminEnabled(false);
  grid.Cell(7, 11)->SetAdminEnabled(false);
  grid.Cell(2, 2)->Standard = true;
  grid.SaveDisabled(dir.path() / "DisabledWells.csv");
  grid.SaveStandard(dir.path() / "StandardWells.csv");
  EXPECT_EQ(test::ReadFile(dir.path() / "DisabledWells.csv"), "V1\r\n0,5\r\n7,11\r\n");
  EXPECT_EQ(test::ReadFile(dir.path() / "StandardWells.csv"), "V1\r\n2,2\r\n");

  struct Case {
    const char* what;
    const char* text;
    std::vector<TGridPoint> listed;
  };
  // Parsing always drops the first line as the version. Blank lines, lines not made of exactly two
  // integers, and wells outside 8 x 12 are skipped; spaces around the numbers and a last line
  // without a line end are accepted.
  const std::vector<Case> cases = {
      {"written form", "V1\r\n0,5\r\n7,11\r\n", {{0, 5}, {7, 11}}},
      {"garbage lines are skipped",
       "V3\n1,2\n1;3\nx,4\n1,2,3\n\n 4 , 5 \n8,0\n7,12\n-1,0\n3,3",
       {{1, 2}, {4, 5}, {3, 3}}},
      {"without the version line the first well is lost", "0,1\n0,2\n", {{0, 2}}},
      {"LF CR line ends", "V1\n\r6,6\n\r", {{6, 6}}},
  };
  for (const auto& c : cases) EXPECT_EQ(grid.ParseWellList(c.text).Items(), c.listed) << c.what;

  TPlateGrid other;
  other.SetPlateType(pt96);
  other.Cell(3, 3)->SetAdminEnabled(false);
  other.Cell(4, 4)->Standard = true;
  // Loading disabled wells adds to those already disabled, while loading standards replaces the
  // whole set.
  other.LoadDisabled(dir.path() / "DisabledWells.csv");
  other.LoadStandard(dir.path() / "StandardWells.csv");
  EXPECT_FALSE(other.Cell(0, 5)->GetAdminEnabled());
  EXPECT_FALSE(other.Cell(7, 11)->GetAdminEnabled());
  EXPECT_FALSE(other.Cell(3, 3)->GetAdminEnabled()) << "wells not listed keep their state";
  EXPECT_TRUE(other.Cell(2, 2)->Standard);
  EXPECT_FALSE(other.Cell(4, 4)->Standard) << "loading standards clears the others";

  // A missing file leaves the grid as it was, and the list form comes back empty.
  other.LoadDisabled(dir.path() / "missing.csv");
  other.LoadStandard(dir.path() / "missing.csv");
  EXPECT_TRUE(other.Cell(2, 2)->Standard) << "a missing file changes nothing";
  EXPECT_EQ(other.LoadDisabledF(dir.path() / "missing.csv").Count(), 0);
}

TEST(PlateGridFiles, DisabledWellsInAStream) {
  TPlateGrid grid;
  grid.SetPlateType(pt384);
  grid.Cell(15, 23)->SetAdminEnabled(false);
  grid.Cell(0, 1)->SetAdminEnabled(false);
  TByteWriter w;
  // The stream holds a 4-byte version, then a row and a column per disabled well in row-major
  // order, closed by 0xFFFFFFFF.
  grid.SaveDisabledToStream(w);
  Bytes expected;
  expected.UInt(1, 4).UInt(0, 4).UInt(1, 4).UInt(15, 4).UInt(23, 4).UInt(0xFFFFFFFF, 4);
  EXPECT_EQ(test::AsString(w.Bytes()), expected.str());

  TPlateGrid small;
  small.SetPlateType(pt96);
  TByteReader r(w.Bytes());
  // Wells beyond the receiving plate are read past and ignored, so the whole stream is still
  // consumed.
  small.LoadDisabledFromStream(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(small.Cell(0, 1)->GetAdminEnabled());
  int disabled = 0;
  for (auto* c : small.Enumerate()) disabled += !c->GetAdminEnabled();
  EXPECT_EQ(disabled, 1) << "P24 lies outside a 96-well plate";

  TPlateGrid fresh;
  fresh.SetPlateType(pt96);
  // Every truncated stream must fail, and because the list is applied only after its end mark, the
  // fresh grid stays unchanged.
  test::ExpectEveryTruncationFails(test::AsString(w.Bytes()),
                                   [&](TByteReader& rr) { fresh.LoadDisabledFromStream(rr); });
  EXPECT_TRUE(fresh.Cell(0, 1)->GetAdminEnabled()) << "a list without its end mark is not applied";
}

TEST(PlateGridFiles, AnnotationFileAcrossPlateSizes) {
  test::TempDir dir;
  TPlateGrid big;
  big.SetPlateType(pt384);
  big.Cell(0, 0)->CellInfo->Briefs() = {"A1 sample"};
  big.Cell(7, 12)->CellInfo->Briefs() = {"outside 96"};
  big.Cell(7, 11)->CellInfo->Memo() = {"note"};
  // The annotation file starts with a 4-byte version, then the row and column counts of the saving
  // plate.
  big.SaveCellInfo(dir.path() / "info.bin");
  const std::string bytes = test::ReadFile(dir.path() / "info.bin");
  EXPECT_EQ(bytes.substr(0, 12), Bytes().UInt(1, 4).UInt(16, 4).UInt(24, 4).str());

  TPlateGrid small;
  small.SetPlateType(pt96);
  // Annotations are matched by row and column, so a 384-well file fills a 96-well plate and drops
  // cells outside it; each cell's Position is still set.
  EXPECT_TRUE(small.LoadCellInfo(dir.path() / "info.bin"));
  EXPECT_EQ(small.Cell(0, 0)->CellInfo->GetBrief(0), "A1 sample");
  EXPECT_EQ(small.Cell(7, 11)->CellInfo->Memo(), (std::vector<std::string>{"note"}));
  EXPECT_EQ(small.Cell(1, 0)->CellInfo->Position, (TGridPoint{1, 0}));

  small.SaveCellInfo(dir.path() / "small.bin");
  TPlateGrid back;
  back.SetPlateType(pt384);
  back.Cell(10, 20)->CellInfo->Briefs() = {"kept"};
  // Loading a smaller file leaves cells it does not cover untouched, and clears only what it
  // covers, such as H13's brief.
  EXPECT_TRUE(back.LoadCellInfo(dir.path() / "small.bin"));
  EXPECT_EQ(back.Cell(7, 11)->CellInfo->Memo(), (std::vector<std::string>{"note"}));
  EXPECT_EQ(back.Cell(10, 20)->CellInfo->GetBrief(0), "kept") << "cells outside the file keep theirs";
  EXPECT_FALSE(back.Cell(7, 12)->CellInfo->HasBriefs());

  EXPECT_FALSE(back.LoadCellInfo(dir.path() / "missing.bin"));
  // The lambda loads only as many leading bytes as the truncated reader holds; every such load
  // must fail without changing the grid.
  test::ExpectEveryTruncationFails(bytes, [&](TByteReader& rr) {
    back.LoadCellInfoFromBytes(std::string_view(reinterpret_cast<const char*>(&bytes[0]), rr.Size()));
  });
  EXPECT_EQ(back.Cell(0, 0)->CellInfo->GetBrief(0), "A1 sample") << "failed loads changed nothing";
  Bytes absurd;
  // A declared 65536 x 65536 plate must be rejected with EStreamReadError.
  absurd.UInt(1, 4).UInt(0x10000, 4).UInt(0x10000, 4).U8(0).U8(0);
  EXPECT_THROW(back.LoadCellInfoFromBytes(absurd.str()), EStreamReadError);

  TCellInfoTable table;
  table.PlateType = pt96;
  // AssignCellInfo copies the grid's annotations into a table, and FromCellInfo copies a table's
  // back into the cells.
  small.AssignCellInfo(table);
  EXPECT_EQ(table.Cell(0, 0).GetBrief(0), "A1 sample");
  table.Cell(1, 1).Briefs() = {"from table"};
  small.FromCellInfo(table);
  EXPECT_EQ(small.Cell(1, 1)->CellInfo->GetBrief(0), "from table");
}

TEST(PlateGridStream, RoundTripsAndRebuildsThePlate) {
  TPlateGrid grid;
  grid.SetPlateType(pt96);
  grid.Cell(1, 2)->Caption = "cap";
  grid.Cell(3, 4)->SetAdminEnabled(false);
  TByteWriter w;
  grid.SaveToStream(w);
  // Byte 4 follows the 4-byte version and holds the plate type.
  EXPECT_EQ(w.Bytes()[4], pt96);

  TPlateGrid back;
  back.SetPlateType(pt384);
  TByteReader r(w.Bytes());
  // Loading rebuilds the grid to the stored plate type, whatever it had before, and saving again
  // reproduces the same bytes.
  back.LoadFromStream(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(back.RowCount(), 8) << "the stored plate type rebuilds the grid";
  EXPECT_EQ(back.Cell(1, 2)->Caption, "cap");
  TByteWriter again;
  back.SaveToStream(again);
  EXPECT_EQ(again.Bytes(), w.Bytes());

  TPlateGrid empty;
  TByteWriter ew;
  empty.SaveToStream(ew);
  TPlateGrid emptyBack;
  emptyBack.SetPlateType(pt96);
  TByteReader er(ew.Bytes());
  emptyBack.LoadFromStream(er);
  EXPECT_EQ(emptyBack.RowCount(), 0) << "a grid without wells reads back as one";

  // Version 1 has no plate type: the records fill the present grid.
  Bytes v1;
  // Drops the 5-byte header of version and plate type and prefixes version 1, whose records fill
  // the current grid without rebuilding it.
  v1.UInt(1, 4).Append(test::AsString(w.Bytes()).substr(5));
  TPlateGrid same;
  same.SetPlateType(pt96);
  TByteReader r1(v1.str());
  same.LoadFromStream(r1);
  EXPECT_EQ(same.Cell(1, 2)->Caption, "cap");

  // Plate type values 3 and 255 must be rejected with EStreamReadError.
  for (uint8_t type : {3, 255}) {
    Bytes bad;
    bad.UInt(2, 4).U8(type);
    TByteReader rb(bad.str());
    EXPECT_THROW(same.LoadFromStream(rb), EStreamReadError) << int(type);
  }
  TPlateGrid cut;
  // Cuts 7 bytes apart: 96 cell records make every cut a long read.
  test::ExpectEveryTruncationFails(
      test::AsString(w.Bytes()), [&](TByteReader& rr) { cut.LoadFromStream(rr); }, 7);
}

}  // namespace
}  // namespace quorix
