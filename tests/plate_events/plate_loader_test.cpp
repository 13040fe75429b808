/*
 * Exercises Tdata::LoadPlate end to end on small folders written by plate_fixture. Well files
 * become contiguous event ranges in well order, with one linear and one scaled display matrix. Bad
 * or short files are skipped or loaded partly and reported in TPlateLoadReport, while the rest of
 * the plate still loads. Other cases cover preview thinning, excluded wells, silent reopening
 * through INFO/PlateMap.csv, and parameter selection. They also cover files whose names or counts
 * differ, answered through a TPlateLoadUi, along with the thread pool, cancellation, photon
 * dithering and the INFO side files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "infra/multi_thread.h"
#include "plate_events/plate_data.h"
#include "plate_fixture.h"
#include "plate_layout/plate_text_files.h"
#include "testkit/recording_progress.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

struct Loaded {
  std::unique_ptr<Tdata> plate;
  TPlateLoadReport report;
};

// Loads silently, taking decoded wells when the folder has no plate map.
Loaded Load(fs::path dir, TPlateLoadContext ctx = {}, int32_t preview = 0,
            std::vector<TWellPoint> excluded = {}, const TOnWellOpen& onWellOpen = {}) {
  Loaded l;
  // Setting this on the caller's context lets an unmapped folder load in silent mode.
  ctx.DecodedWellsWithoutMap = true;
  ctx.Report = &l.report;
  // The fifth argument true makes the load silent; the tests below pass false when a dialog is
  // expected.
  l.plate = Tdata::LoadPlate(dir, excluded, preview, false, true, onWellOpen, ctx);
  return l;
}

// P_A01 (5 events), P_A03 (3 events), P_B02 (4 events); values WellPattern(1), (3), (2).
void ThreeWells(const fs::path& dir) {
  // Files are written out of well order, so the order seen after loading must come from the well
  // positions.
  test::WriteWell(dir / "P_A03.fcs", 3, test::WellPattern(3));
  test::WriteWell(dir / "P_B02.fcs", 4, test::WellPattern(2));
  test::WriteWell(dir / "P_A01.fcs", 5, test::WellPattern(1));
}

TEST(PlateLoader, WellsBecomeContiguousRangesInWellOrder) {
  test::TempDir dir;
  ThreeWells(dir.path());
  TRecordingProgress progress;
  TPlateLoadContext ctx;
  ctx.Progress = &progress;
  std::vector<std::pair<int32_t, int32_t>> opened;
  // The callback gets column then row, so A3 arrives as {2, 0}.
  const Loaded l = Load(dir.path(), ctx, 0, {}, [&](int32_t col, int32_t row, bool&) {
    opened.push_back({col, row});
  });
  ASSERT_TRUE(l.plate);
  const Tdata& p = *l.plate;
  EXPECT_TRUE(l.report.Skipped.empty());
  // A1 holds 5 events at offset 0, A3 holds 3 at offset 5 and B2 holds 4 at offset 8, giving 12 in
  // all.
  EXPECT_EQ(p.Getevents(), 12);
  // Width and height reach only the highest column (3) and row (B) used, while the plate type is
  // still 96.
  EXPECT_EQ(p.Wells.Width(), 3);
  EXPECT_EQ(p.Wells.Height(), 2);
  EXPECT_EQ(p.PlateType(), pt96);
  EXPECT_EQ(p.NonEmptyWellCount, 3);
  EXPECT_EQ(p.Wells.WellNames(), (std::vector<std::string>{"A1", "A3", "B2"}));
  struct Want {
    int32_t row, col, offset, count, pattern;
  };
  for (const Want& w : {Want{0, 0, 0, 5, 1}, Want{0, 2, 5, 3, 3}, Want{1, 1, 8, 4, 2}}) {
    const TVial& v = p.Wells.GetWell(w.row, w.col);
    EXPECT_EQ(v.Offset, w.offset);
    EXPECT_EQ(v.Count, w.count);
    EXPECT_EQ(v.FileName(), "P_" + std::string(1, char('A' + w.row)) + "0" + std::to_string(w.col + 1));
    ASSERT_TRUE(v.Text);
    EXPECT_EQ(v.Text->Get_TOT(), w.count) << "the well keeps its own keywords";
    for (int32_t e = 0; e < w.count; ++e) {
      const size_t k = static_cast<size_t>(w.offset + e);
      // Event e of a well is index Offset + e of each column, and its value is the well's own
      // pattern.
      EXPECT_EQ(p.GetLinColumn(1)[k], test::WellPattern(w.pattern)(e, 1));
      EXPECT_EQ(p.dataset->data.EventNumbers[k], w.offset + e) << "numbers run over the files read before";
      EXPECT_EQ(p.data.Values[1][k], p.GetLinColumn(1)[k]) << "linear parameters display as they are";
    }
  }
  EXPECT_EQ(p.dataset->GetEventCount(), 12);
  // A parameter's stain is appended to its name with an underscore.
  EXPECT_EQ(p.ParsAsList(), (std::vector<std::string>{"FSC-A", "DAPI-A_DNA"}));
  EXPECT_EQ(p.GetPath(), dir.path());
  EXPECT_EQ(p.GetShortName(), dir.path().filename().string());
  EXPECT_EQ(p.data.Colors.size(), 12u);
  EXPECT_EQ(opened,
            (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {2, 0}, {1, 1}, {0, 0}, {2, 0}, {1, 1}}))
      << "once when read, once when placed";
  EXPECT_EQ(progress.Titles, (std::vector<std::string>{"Loading the Plate...", "Preprocessing Data...",
                                                       "Processing datum matrix...", "Scaling data"}));
  const std::vector<std::string> texts = {"Loading P_A01.fcs", "Processing P_B02.fcs"};
  for (const auto& t : texts)
    EXPECT_NE(std::find(progress.Texts.begin(), progress.Texts.end(), t), progress.Texts.end()) << t;
  EXPECT_FALSE(fs::exists(dir.path() / "INFO")) << "a silent load writes nothing";
}

TEST(PlateLoader, BadFilesAreSkippedWithTheirReasonAndTheRestLoads) {
  const std::string good = test::WellFcs(test::TwoPars(), 4, test::WellPattern(9));
  struct Case {
    const char* what;
    std::string bytes;
    bool loaded;  // loaded with the events it holds
  };
  const std::vector<Case> cases = {
      {"not FCS", "GIF89a" + good.substr(6), false},
      {"empty", "", false},
      {"cut in the HEADER", good.substr(0, 30), false},
      {"cut in the TEXT", good.substr(0, 120), false},
      {"garbled HEADER offsets", good.substr(0, 10) + "   abc  " + good.substr(18), false},
      {"DATA cut short", good.substr(0, good.size() - 10), true},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::WriteWell(dir.path() / "P_A01.fcs", 2, test::WellPattern(1));
    test::WriteText(dir.path() / "P_A02.fcs", c.bytes);
    test::WriteWell(dir.path() / "P_A03.fcs", 3, test::WellPattern(3));
    TakeShownMessages();
    const Loaded l = Load(dir.path());
    ASSERT_TRUE(l.plate) << c.what;
    const TVialList& w = l.plate->Wells;
    EXPECT_EQ(w.GetWell(0, 0).Count, 2) << c.what;
    EXPECT_EQ(w.GetWell(0, 2).Count, 3) << c.what;
    // A3 follows A1's 2 events, plus A2's 2 when A2 loads partly; a skipped A2 adds nothing.
    EXPECT_EQ(w.GetWell(0, 2).Offset, c.loaded ? 2 + w.GetWell(0, 1).Count : 2) << c.what;
    if (c.loaded) {
      EXPECT_TRUE(l.report.Skipped.empty()) << c.what;
      ASSERT_EQ(l.report.Incomplete.size(), 1u) << c.what;
      EXPECT_EQ(l.report.Incomplete[0].File, "P_A02.fcs");
      EXPECT_EQ(w.GetWell(0, 1).Count, 2) << "the two complete events of the 22 DATA bytes left";
    } else {
      ASSERT_EQ(l.report.Skipped.size(), 1u) << c.what;
      EXPECT_EQ(l.report.Skipped[0].File, "P_A02.fcs");
      EXPECT_FALSE(l.report.Skipped[0].Reason.empty()) << c.what;
      // A skipped well resolves to the list's shared Dummy vial rather than to a vial of its own.
      EXPECT_EQ(&w.GetWell(0, 1), &w.Dummy) << c.what;
    }
  }
}

TEST(PlateLoader, PreviewKeepsAtMostTheGivenEventsPerWellEvenlySpread) {
  test::TempDir dir;
  for (int i = 1; i <= 3; ++i)
    test::WriteWell(dir.path() / ("P_A0" + std::to_string(i) + ".fcs"), 5000, test::WellPattern(i));
  // A preview of -100 keeps 100 of each file's 5000 events, one in every 50.
  const Loaded l = Load(dir.path(), {}, -100);
  ASSERT_TRUE(l.plate);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(l.plate->Wells.GetWell(0, c).Count, 100);
    EXPECT_EQ(l.plate->Wells.GetWell(0, c).Offset, 100 * c);
  }
  const auto& numbers = l.plate->dataset->data.EventNumbers;
  // Event numbers count every event a file holds, kept or not, so the second file begins at 5000.
  EXPECT_EQ(numbers[100], 5000) << "the second file's events are numbered after the first file's 5000";
  EXPECT_EQ(numbers[101], 5050) << "one event in 50";
  EXPECT_EQ(l.plate->GetLinColumn(0)[101], test::WellPattern(2)(50, 0));
}

TEST(PlateLoader, ExcludedWellsSizeThePlateWithoutData) {
  test::TempDir dir;
  test::WriteWell(dir.path() / "P_A01.fcs", 2, test::WellPattern(1));
  test::WriteWell(dir.path() / "P_C04.fcs", 3, test::WellPattern(2));
  test::WriteWell(dir.path() / "P_B02.fcs", 4, test::WellPattern(3));
  // C4 is excluded. It still widens the plate to 4 columns and 3 rows, but it contributes no vial
  // and no events.
  const Loaded l = Load(dir.path(), {}, 0, {{3, 2}});
  ASSERT_TRUE(l.plate);
  EXPECT_EQ(l.plate->Wells.Width(), 4);
  EXPECT_EQ(l.plate->Wells.Height(), 3);
  EXPECT_EQ(l.plate->Wells.At(2, 3)->rname, "") << "no vial data for C4";
  EXPECT_EQ(l.plate->Getevents(), 6);
  // B2's events directly follow A1's two, so its first number is 2.
  EXPECT_EQ(l.plate->dataset->data.EventNumbers[2], 2) << "an excluded file adds no event numbers";
  EXPECT_EQ(l.plate->GetWellMask(TWellPoint{3, 2}), std::vector<bool>(6, false));
  EXPECT_EQ(l.plate->GetWellMask(TWellPoint{20, 20}), std::vector<bool>(6, false));
  // B2 owns events 2 to 5. A point that is excluded or off the plate gets an all-false mask.
  EXPECT_EQ(l.plate->GetWellMask(TWellPoint{1, 1}),
            (std::vector<bool>{false, false, true, true, true, true}));
  EXPECT_EQ(l.plate->CellWell(3), (dir.path() / "P_B02.fcs").string());
  // Index 6 is past the 6 events, so no file is named.
  EXPECT_EQ(l.plate->CellWell(6), "");
}

TEST(PlateLoader, SilentReopeningNeedsAPlateMapAndFollowsIt) {
  test::TempDir dir;
  ThreeWells(dir.path());
  std::vector<TWellPoint> none;
  fs::path folder = dir.path();
  // Without a context, decoded wells are not allowed, so a silent load of an unmapped folder
  // returns null.
  EXPECT_EQ(Tdata::LoadPlate(folder, none, 0, false, true, {}), nullptr)
      << "without a map a folder is not reopened silently";
  EXPECT_EQ(Tdata::LoadPlate(folder = dir.path() / "missing", none, 0, false, true, {}), nullptr);

  // The map's first line is the entry count, then one "column,row,file" line per well; P_A01 is
  // placed at column 7, row 5 (F8).
  test::WriteText(dir.path() / "INFO" / "PlateMap.csv", "2\r\n7,5,P_A01.fcs\r\n0,0,P_B02.fcs\r\n");
  folder = dir.path();
  const auto plate = Tdata::LoadPlate(folder, none, 0, false, true, {});
  ASSERT_TRUE(plate);
  EXPECT_EQ(plate->Wells.WellNames(), (std::vector<std::string>{"A1", "F8"}));
  EXPECT_EQ(plate->Wells.GetWell(5, 7).Count, 5) << "P_A01 sits where the map puts it";
  EXPECT_EQ(plate->Wells.GetWell(0, 0).Count, 4);
  EXPECT_EQ(plate->Getevents(), 9) << "P_A03 is not in the map";
}

TEST(PlateLoader, SelectedParametersLoadInFileOrder) {
  test::TempDir dir;
  const std::vector<test::WellPar> pars = {{"FSC-A", "", ""}, {"SSC-A", "", ""}, {"DAPI-A", "", ""}};
  for (int i = 1; i <= 2; ++i)
    test::WriteWell(dir.path() / ("P_A0" + std::to_string(i) + ".fcs"), 3, test::WellPattern(i), pars);
  WriteSelectedPars(dir.path() / "INFO" / "selectedpars.ini", {"DAPI-A", "FSC-A"});
  const Loaded l = Load(dir.path());
  ASSERT_TRUE(l.plate);
  EXPECT_EQ(l.plate->ParsAsList(), (std::vector<std::string>{"FSC-A", "DAPI-A"}));
  // Index 4 is event 1 of the second well (the first holds 0 to 2), and DAPI-A is the file's third
  // parameter.
  EXPECT_EQ(l.plate->GetLinColumn(1)[4], test::WellPattern(2)(1, 2));
}

// Answers the different-names question with Ignore and records what it is shown.
class RecordingUi : public TPlateLoadUi {
 public:
  // Keeps every question asked and gives the preset answer.
  TAbortIgnore AskDifferentParNames(const std::string& question) override {
    questions.push_back(question);
    return answer;
  }
  // Keeps every parameter listing the loader shows.
  void ShowParameterLists(const std::vector<TFileParameters>& files) override { lists.push_back(files); }
  TAbortIgnore answer = aiIgnore;
  std::vector<std::string> questions;
  std::vector<std::vector<TFileParameters>> lists;
};

TEST(PlateLoader, IgnoreLoadsFilesWithOtherNamesByPositionAndIsRemembered) {
  test::TempDir dir;
  test::WriteWell(dir.path() / "P_A01.fcs", 2, test::WellPattern(1));
  test::WriteWell(dir.path() / "P_A02.fcs", 2, test::WellPattern(2), {{"FSC-A", "", ""}, {"PI-A", "", ""}});
  RecordingUi ui;
  TPlateLoadContext ctx;
  ctx.Ui = &ui;
  const Loaded l = Load(dir.path(), ctx);
  ASSERT_TRUE(l.plate);
  // A02's second parameter PI-A differs from DAPI-A, and the question names the file and the
  // differing name.
  EXPECT_EQ(ui.questions, (std::vector<std::string>{"File P_A02.fcs haves different par names!-PI-A"}));
  EXPECT_TRUE(l.plate->IgnoreNames);
  EXPECT_EQ(l.plate->ParsAsList(), (std::vector<std::string>{"FSC-A", "DAPI-A_DNA"}));
  // A1 fills indices 0 and 1, so index 2 is A02's first event, loaded by position under DAPI-A.
  EXPECT_EQ(l.plate->GetLinColumn(1)[2], test::WellPattern(2)(0, 1)) << "PI-A values under DAPI-A";
  EXPECT_TRUE(Tdata::DefaultIgnoreNames(dir.path())) << "the choice is stored in INFO/Defaults.ini";

  ui.questions.clear();
  EXPECT_TRUE(Load(dir.path(), ctx).plate);
  // The stored IgnoreNames default is read back from INFO, so the second load asks nothing.
  EXPECT_TRUE(ui.questions.empty()) << "no question once IgnoreNames is set";
}

TEST(PlateLoader, FilesWithOtherNamesAreMergedByNameWhenTheAnswerIsAbort) {
  test::TempDir dir;
  test::WriteWell(dir.path() / "P_A01.fcs", 4, test::WellPattern(1));
  test::WriteWell(dir.path() / "P_A02.fcs", 4, test::WellPattern(2), {{"FSC-A", "", ""}, {"PI-A", "", ""}});
  test::WriteWell(dir.path() / "P_A03.fcs", 4, test::WellPattern(3),
                  {{"FSC-A", "", ""}, {"DAPI-A", "DNA", ""}, {"SSC-A", "", ""}});
  RecordingUi ui;
  ui.answer = aiAbort;
  TPlateLoadContext ctx;
  ctx.Ui = &ui;
  // Four events per file with a preview of -2 keep events 0 and 2, one in two.
  const Loaded l = Load(dir.path(), ctx, -2);
  ASSERT_TRUE(l.plate);
  EXPECT_EQ(ui.questions.size(), 1u);
  EXPECT_FALSE(l.plate->IgnoreNames);
  EXPECT_TRUE(l.report.Skipped.empty()) << "every file is brought to the merged list";
  // The file with the most parameters (A3) sets the first positions; A2's PI-A follows.
  EXPECT_EQ(l.plate->ParsAsList(), (std::vector<std::string>{"FSC-A", "DAPI-A_DNA", "SSC-A", "PI-A"}));
  auto v = [&l](size_t p) -> const std::vector<float>& { return l.plate->GetLinColumn(p); };
  // Two events per well (one in two), wells A1, A2, A3.
  EXPECT_EQ(v(1)[1], test::WellPattern(1)(2, 1)) << "A1 DAPI-A";
  // Columns a file lacks are filled with zeros for its events.
  EXPECT_EQ(v(3)[1], 0.0f) << "A1 has no PI-A";
  EXPECT_EQ(v(1)[2], 0.0f) << "A2 has no DAPI-A";
  EXPECT_EQ(v(3)[3], test::WellPattern(2)(2, 1)) << "A2 PI-A";
  EXPECT_EQ(v(2)[5], test::WellPattern(3)(2, 2)) << "A3 SSC-A";
  EXPECT_EQ(l.plate->dataset->data.EventNumbers, (std::vector<int32_t>{0, 2, 4, 6, 8, 10}))
      << "event numbers as first read, not renumbered by the rewrite";
  EXPECT_EQ(l.plate->Wells.GetWell(0, 1).Text->ParShortName(3), "PI-A")
      << "a well's keywords in the merged layout";

  // The silent answer is Abort too.
  const Loaded silent = Load(dir.path());
  ASSERT_TRUE(silent.plate);
  EXPECT_EQ(silent.plate->GetCaseSize(), 4);
}

// A tie of two files against two is settled by the first file, so A1's two parameters win and A02
// and A03 are skipped.
TEST(PlateLoader, FilesWithAnotherParameterCountAreSkippedWithOneMessage) {
  test::TempDir dir;
  const std::vector<test::WellPar> three = {{"FSC-A", "", ""}, {"DAPI-A", "DNA", ""}, {"SSC-A", "", ""}};
  test::WriteWell(dir.path() / "P_A01.fcs", 2, test::WellPattern(1));
  test::WriteWell(dir.path() / "P_A02.fcs", 2, test::WellPattern(2), three);
  test::WriteWell(dir.path() / "P_A03.fcs", 2, test::WellPattern(3), three);
  test::WriteWell(dir.path() / "P_A04.fcs", 2, test::WellPattern(4));
  RecordingUi ui;
  TPlateLoadContext ctx;
  ctx.Ui = &ui;
  TakeShownMessages();
  const Loaded l = Load(dir.path(), ctx);
  ASSERT_TRUE(l.plate);
  EXPECT_EQ(l.plate->Wells.WellNames(), (std::vector<std::string>{"A1", "A4"}));
  ASSERT_EQ(l.report.Skipped.size(), 2u);
  EXPECT_EQ(l.report.Skipped[1].File, "P_A03.fcs");
  // Only one message is shown for the load, and it names the first skipped file.
  EXPECT_EQ(TakeShownMessages(),
            (std::vector<std::string>{"File P_A02.fcs\n\rhas different set of parameters\n\ror two or more "
                                      "parameters have identical names.\n\r Cannot load it"}));
  ASSERT_EQ(ui.lists.size(), 1u) << "the parameter window once per load";
  ASSERT_EQ(ui.lists[0].size(), 4u);
  // In the parameter window, a name and its stain are joined by a space.
  EXPECT_EQ(ui.lists[0][1].Identifiers, (std::vector<std::string>{"FSC-A", "DAPI-A DNA", "SSC-A"}));
  EXPECT_TRUE(ui.questions.empty()) << "files of another count are not compared by name";
}

TEST(PlateLoader, ThePoolGivesTheSamePlateAsReadingOneFileAfterTheOther) {
  test::TempDir dir;
  for (int i = 0; i < 40; ++i) {
    // Forty wells fill rows A to C and four wells of row D. The file for i = 7 cannot be read at
    // all and the one for i = 13 is cut to 500 bytes.
    const std::string name = "P_" + WellName(i / 12, i % 12) + ".fcs";
    if (i == 7)
      test::WriteText(dir.path() / name, "not an FCS file");
    else if (i == 13)
      test::WriteText(dir.path() / name,
                      test::WellFcs(test::TwoPars(), 50, test::WellPattern(i)).substr(0, 500));
    else
      test::WriteWell(dir.path() / name, 20 + (i * 37) % 90, test::WellPattern(i));
  }
  TMultiThread pool(3);
  TPlateLoadContext parallel;
  parallel.Pool = &pool;
  // The same folder, read one file at a time and then through a pool of three threads, must give
  // identical matrices, numbers, means and wells.
  const Loaded a = Load(dir.path(), {}, -40);
  const Loaded b = Load(dir.path(), parallel, -40);
  ASSERT_TRUE(a.plate && b.plate);
  for (size_t p = 0; p < a.plate->dataset->data.Values.size(); ++p)
    EXPECT_EQ(a.plate->GetLinColumn(p), b.plate->GetLinColumn(p)) << "linear column " << p;
  EXPECT_EQ(a.plate->dataset->data.EventNumbers, b.plate->dataset->data.EventNumbers);
  EXPECT_EQ(a.plate->data.Values, b.plate->data.Values);
  EXPECT_EQ(a.plate->dataset->means, b.plate->dataset->means);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 12; ++c) {
      const TVial& va = a.plate->Wells.GetWell(r, c);
      const TVial& vb = b.plate->Wells.GetWell(r, c);
      EXPECT_EQ(va.Offset, vb.Offset);
      EXPECT_EQ(va.Count, vb.Count);
      EXPECT_EQ(va.rname, vb.rname);
    }
  ASSERT_EQ(a.report.Skipped.size(), 1u);
  EXPECT_EQ(a.report.Skipped[0].File, b.report.Skipped[0].File);
  ASSERT_EQ(b.report.Incomplete.size(), 1u);
  EXPECT_EQ(a.report.Incomplete[0].File, b.report.Incomplete[0].File);
  // Forty files minus the one skipped; the cut file still contributes its well.
  EXPECT_EQ(a.plate->NonEmptyWellCount, 39);
}

TEST(PlateLoader, APlateHoldsItsFilesValuesOneAfterTheOtherAndTheirScaledCopy) {
  // 24 wells of up to 30,000 events (columns of more than a huge page), one parameter shown
  // logarithmic with a few negative values (its scale then has a width). The plate's matrices must
  // be exactly the files' values in well order and, for display, each value through its scale.
  test::TempDir dir;
  const std::vector<test::WellPar> pars = {{"FSC-A", "", ""}, {"DAPI-A", "DNA", "LOG"}, {"SSC-A", "", ""}};
  // Events divisible by 97 give parameter 1 negative values, and parameter 2 is scaled by 0.37 so
  // that its values are not whole numbers.
  auto value = [](int32_t well, int32_t e, int32_t k) {
    if (k == 1 && e % 97 == 0) return -static_cast<float>(e % 500) - 1.5f;
    return static_cast<float>(well * 1000 + e * 10 + k) * (k == 2 ? 0.37f : 1.0f);
  };
  std::vector<int32_t> counts;
  for (int32_t w = 0; w < 24; ++w) {
    // Counts spread from 1 event (well 0) to 7920 (well 1) and up to 30000.
    counts.push_back(1 + (w * 7919) % 30000);
    test::WriteWell(
        dir.path() / ("P_" + WellName(w / 12, w % 12) + ".fcs"), counts.back(),
        [&, w](int32_t e, int32_t k) { return value(w, e, k); }, pars);
  }
  TMultiThread pool(2);
  TPlateLoadContext parallel;
  parallel.Pool = &pool;
  for (TPlateLoadContext ctx : {TPlateLoadContext{}, parallel}) {
    const Loaded l = Load(dir.path(), ctx);
    ASSERT_TRUE(l.plate);
    const TNSingleMatrix& linear = l.plate->dataset->data;
    const TNSingleMatrix& display = l.plate->data;
    const TDataSet& ds = *l.plate->dataset;
    ASSERT_EQ(linear.ParCount(), 3);
    std::vector<std::vector<float>> want(3);
    std::vector<int32_t> numbers;
    // `first` is the running total of earlier wells, so the expected numbers continue across
    // files.
    for (int32_t w = 0, first = 0; w < 24; first += counts[static_cast<size_t>(w)], ++w)
      for (int32_t e = 0; e < counts[static_cast<size_t>(w)]; ++e) {
        for (int32_t k = 0; k < 3; ++k) want[static_cast<size_t>(k)].push_back(value(w, e, k));
        numbers.push_back(first + e);
      }
    EXPECT_TRUE(linear.EventNumbers == numbers);
    EXPECT_TRUE(display.EventNumbers == numbers);
    EXPECT_EQ(display.Colors, std::vector<uint32_t>(numbers.size(), kNoGateColor));
    ASSERT_EQ(ds.Scales[1].Kind, stHyperlog);
    EXPECT_GT(ds.Scales[1].Width, 0) << "negative values give the scale a width";
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_TRUE(l.plate->GetLinColumn(k) == want[k]) << "linear column " << k;
      // A column shown unchanged is held once, by the display matrix.
      EXPECT_EQ(k < ds.LinearInDisplay.size() && ds.LinearInDisplay[k] != 0, k != 1) << "column " << k;
      std::vector<float> scaled(want[k]);
      if (k == 1)
        for (float& v : scaled) v = ds.Scales[1].Scale(v);
      EXPECT_TRUE(display.Values[k] == scaled) << "display column " << k;
      double sum = 0, squares = 0;
      for (float v : scaled) sum += v;
      const double mean = sum / static_cast<double>(scaled.size());
      for (float v : scaled) squares += (v - mean) * (v - mean);
      EXPECT_TRUE(test::Near(ds.means[k], mean, 1e-6)) << k;
      // Sigmas are sample standard deviations of the display values, divided by n - 1.
      EXPECT_TRUE(test::Near(ds.sigmas[k], std::sqrt(squares / static_cast<double>(scaled.size() - 1)), 1e-6))
          << k;
    }
  }
}

TEST(PlateLoader, CancelAndAbortStopBetweenWells) {
  test::TempDir dir;
  ThreeWells(dir.path());
  TRecordingProgress progress;
  TPlateLoadContext ctx;
  ctx.Progress = &progress;
  // Cancelling during the first callback (A1 read) stops after A1, and the report marks the load
  // cancelled.
  const Loaded cancelled = Load(dir.path(), ctx, 0, {}, [&](int32_t, int32_t, bool&) { progress.Cancel(); });
  ASSERT_TRUE(cancelled.plate);
  EXPECT_TRUE(cancelled.report.Cancelled);
  EXPECT_EQ(cancelled.plate->Wells.WellNames(), (std::vector<std::string>{"A1"}));

  int calls = 0;
  const Loaded aborted =
      Load(dir.path(), {}, 0, {}, [&](int32_t, int32_t, bool& abort) { abort = ++calls == 2; });
  ASSERT_TRUE(aborted.plate);
  EXPECT_TRUE(aborted.report.Aborted);
  EXPECT_EQ(aborted.plate->Wells.WellNames(), (std::vector<std::string>{"A1", "A3"}));
}

TEST(PlateLoader, PhotonCountParametersAreDitheredBelow1024) {
  test::TempDir dir;
  const std::vector<test::WellPar> pars = {{"FL1-A-P", "", ""}, {"FL2-A", "", ""}};
  const std::vector<float> values = {0, 1, 2, 2000};
  for (int i = 1; i <= 2; ++i)
    test::WriteWell(
        dir.path() / ("P_A0" + std::to_string(i) + ".fcs"), 4,
        [&](int32_t e, int32_t) { return values[static_cast<size_t>(e)]; }, pars);
  TMultiOpenDialog dialog;
  // With this option, FL1-A-P values below 1024 get a fractional part in [v, v + 1); 2000 and the
  // FL2-A values are left as read.
  dialog.DefencePhotonCount = true;
  TPlateLoadContext ctx;
  ctx.Dialog = &dialog;
  const Loaded l = Load(dir.path(), ctx);
  ASSERT_TRUE(l.plate);
  const auto& photon = l.plate->GetLinColumn(0);
  for (size_t e = 0; e < 8; ++e) {
    const float v = values[e % 4];
    if (v >= 1024) {
      EXPECT_EQ(photon[e], v);
    } else {
      EXPECT_GE(photon[e], v);
      EXPECT_LT(photon[e], v + 1);
      EXPECT_NE(photon[e], std::floor(photon[e])) << e;
    }
  }
  EXPECT_EQ(l.plate->GetLinColumn(1)[1], 1.0f) << "other parameters keep their values";
  // The dither must come out the same on each load of the same files.
  EXPECT_EQ(Load(dir.path(), ctx).plate->GetLinColumn(0), photon) << "the same on every load";
}

// Presses OK on the dialog as it comes.
class OkUi : public TPlateLoadUi {
 public:
  // Returning true accepts the dialog unchanged.
  bool ShowModal(TMultiOpenDialog&) override { return true; }
};

TEST(PlateLoader, InteractiveLoadingWritesThePlateMap) {
  test::TempDir dir;
  ThreeWells(dir.path());
  OkUi ui;
  TPlateLoadContext ctx;
  ctx.Ui = &ui;
  fs::path folder = dir.path();
  std::vector<TWellPoint> excluded;
  const auto plate = Tdata::LoadPlate(folder, excluded, 0, false, false, {}, ctx);
  ASSERT_TRUE(plate);
  // An interactive load writes the map with its count line and one "column,row,file" line per well
  // in well order, each ending in CRLF.
  EXPECT_EQ(test::ReadFile(dir.path() / "INFO" / "PlateMap.csv"),
            "3\r\n0,0,P_A01.fcs\r\n2,0,P_A03.fcs\r\n1,1,P_B02.fcs\r\n");
  TPlateLoadUi cancel;
  ctx.Ui = &cancel;
  // The base TPlateLoadUi does not accept the dialog, and the load then returns null.
  EXPECT_EQ(Tdata::LoadPlate(folder, excluded, 0, false, false, {}, ctx), nullptr);

  // A map that cannot be written is reported; the plate still loads.
  test::TempDir blocked;
  ThreeWells(blocked.path());
  // INFO exists as a file, so PlateMap.csv cannot be created under it.
  test::WriteText(blocked.path() / "INFO", "a file where the folder should be");
  ctx.Ui = &ui;
  folder = blocked.path();
  TErrorList::TakeAll();
  EXPECT_TRUE(Tdata::LoadPlate(folder, excluded, 0, false, false, {}, ctx));
  const auto lines = TErrorList::TakeAll();
  ASSERT_EQ(lines.size(), 1u);
  // The failure goes to TErrorList as one line, while the plate is still returned.
  EXPECT_EQ(lines[0].rfind("ERROR: Cannot Save File PlateMap.csv ", 0), 0u) << lines[0];
}

TEST(PlateLoader, PlateInformationAndUnmixingPanelReachTheWells) {
  test::TempDir dir;
  ThreeWells(dir.path());
  // The plate information line applies to well A3 and gives it a concentration of 12.5.
  test::WriteText(dir.path() / "INFO" / "PlateInfo.csv", "a,b,c,Leaf,A3,d,Name,12.5\r\n");
  test::WriteText(dir.path() / "INFO" / "UnmixingPanel.csv", "P_B02,CD4,FITC\r\nA1,CD8\r\n");
  const Loaded l = Load(dir.path());
  ASSERT_TRUE(l.plate);
  EXPECT_TRUE(test::Near(l.plate->Wells.GetWell(0, 2).Concentration, 12.5, 0));
  EXPECT_EQ(l.plate->Wells.Text.size(), 1u);
  EXPECT_EQ(l.plate->Wells.GetWell(1, 1).AnalyteName, "CD4");
  EXPECT_EQ(l.plate->Wells.GetWell(1, 1).StainName, "FITC");
  // A panel line may start with a file name without its extension (P_B02) or with a well name
  // (A1), and the stain is optional.
  EXPECT_EQ(l.plate->Wells.GetWell(0, 0).AnalyteName, "CD8") << "a panel line may name the well";
}

}  // namespace
}  // namespace quorix
