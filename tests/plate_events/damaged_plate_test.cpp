// One damaged file in a simulated plate, first, in the middle and last: the other wells load with
// their events, the damaged file is named once (or loads as it was), and nothing throws.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "infra/error_list.h"
#include "infra/multi_thread.h"
#include "plate_events/plate_data.h"
#include "plate_events/plate_simulator.h"
#include "plate_fixture.h"
#include "support/damaged_fcs.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

// Pairs the loaded plate with its report; the context points its Report at this struct's field.
struct Loaded {
  std::unique_ptr<Tdata> plate;
  TPlateLoadReport report;
};

Loaded Load(fs::path dir, TMultiThread* pool) {
  Loaded l;
  TPlateLoadContext ctx;
  // Lets a folder without a plate map load silently, with well positions decoded from the file
  // names.
  ctx.DecodedWellsWithoutMap = true;
  ctx.Report = &l.report;
  ctx.Pool = pool;
  std::vector<TWellPoint> excluded;
  // Preview 0 keeps every event, and no well is excluded.
  l.plate = Tdata::LoadPlate(dir, excluded, 0, false, true, {}, ctx);
  return l;
}

// The reporter's values of every well, by file name.
std::map<std::string, std::vector<float>> WellValues(const Tdata& p) {
  // Takes the first parameter whose name starts with the simulator's reporter prefix; its absence
  // fails the test.
  const auto& names = p.ParsAsList();
  const auto at = std::find_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.rfind(kSimReporterName, 0) == 0; });
  EXPECT_NE(at, names.end());
  const auto& column = p.GetLinColumn(static_cast<size_t>(at - names.begin()));
  std::map<std::string, std::vector<float>> out;
  // Each non-empty well's events are the slice [Offset, Offset + Count) of the linear column.
  // FileName() has no extension, so ".fcs" is added to match the names on disk.
  for (const TVial* v : p.Wells.NonEmpty())
    out[v->FileName() + ".fcs"] =
        std::vector<float>(column.begin() + v->Offset, column.begin() + v->Offset + v->Count);
  return out;
}

// A well file of two parameters and `events` events with room between its TEXT and its DATA.
std::string RoomyWell(int32_t events, int32_t well) {
  test::FcsFixture f;
  f.keywords =
      test::ListModeKeywords("F", "1,2,3,4", {{"FSC-A", "32", "1024"}, {"DAPI-A", "32", "1024"}}, events);
  // Leaves 64 bytes between the TEXT and DATA segments, so the DATA offsets do not directly follow
  // TEXT.
  f.dataGap = 64;
  test::Bytes data;
  for (int32_t e = 0; e < events; ++e)
    for (int32_t k = 0; k < 2; ++k) data.F32(test::WellPattern(well)(e, k));
  f.data = data.str();
  return test::BuildFcs(f);
}

// The lists of the load report that name `file`; a list names a file once at most, and a skipped
// file is in no other list.
size_t Named(const TPlateLoadReport& r, const std::string& file) {
  size_t lists = 0, skipped = 0;
  // Counts how many of the three report lists mention the file, failing if one list repeats it.
  for (const auto* list : {&r.Skipped, &r.Incomplete, &r.Merged}) {
    const auto n =
        std::count_if(list->begin(), list->end(), [&](const TSkippedFile& s) { return s.File == file; });
    EXPECT_LE(n, 1) << file;
    lists += n > 0;
    if (list == &r.Skipped) skipped = size_t(n);
  }
  // A skipped file must not also appear as incomplete or merged.
  if (skipped > 0) {
    EXPECT_EQ(lists, 1u) << file << " is skipped and named elsewhere too";
  }
  return lists;
}

class DamagedPlate : public ::testing::Test {
 protected:
  // Simulates one plate of 600 events per well for the whole suite. The tests copy it before
  // damaging anything, so the shared folder stays as simulated.
  static void SetUpTestSuite() {
    base_ = new test::TempDir;
    TPlateSimOptions o;
    o.Events = 600;
    o.Seed = 5;
    SimulatePlate(o, base_->path());
  }
  // Deletes the temporary folder and with it the simulated plate.
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }
  static test::TempDir* base_;
};
test::TempDir* DamagedPlate::base_ = nullptr;

TEST_F(DamagedPlate, OtherWellsLoadWithTheirEventsAndTheDamagedFileIsNamedOnce) {
  TMultiThread pool(2);
  // The undamaged load is the reference for every damaged load below: 96 wells and nothing
  // skipped.
  const Loaded clean = Load(base_->path(), &pool);
  ASSERT_TRUE(clean.plate);
  ASSERT_TRUE(clean.report.Skipped.empty());
  const auto cleanValues = WellValues(*clean.plate);
  ASSERT_EQ(cleanValues.size(), 96u);
  // Damaged variants are derived from A01's bytes and placed first (A01), in the middle (E06) and
  // last (H12).
  const std::string good = test::ReadFile(base_->path() / "Plate1_A01.fcs");
  for (const std::string file : {"Plate1_A01.fcs", "Plate1_E06.fcs", "Plate1_H12.fcs"}) {
    for (const auto& d : test::DamagedCopies(good)) {
      const std::string what = d.what + " as " + file;
      test::TempDir dir;
      // A fresh full copy of the plate per variant, with only the one file overwritten.
      for (const auto& entry : fs::directory_iterator(base_->path()))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), dir.path() / entry.path().filename());
      test::WriteFile(dir.path() / file, d.bytes);
      // Messages and error lines from earlier loads are drained before and after, so each variant
      // starts with nothing queued.
      TakeShownMessages();
      Loaded l;
      ASSERT_NO_THROW(l = Load(dir.path(), &pool)) << what;
      TakeShownMessages();
      TErrorList::TakeAll();
      ASSERT_TRUE(l.plate) << what;
      const auto values = WellValues(*l.plate);
      for (const auto& [name, v] : cleanValues) {
        // Every other well must keep exactly its reference values and must not be named in the
        // report.
        if (name == file) continue;
        const auto it = values.find(name);
        ASSERT_NE(it, values.end()) << what << ": " << name << " is missing";
        EXPECT_EQ(it->second, v) << what << ": " << name << " changed";
        EXPECT_EQ(Named(l.report, name), 0u) << what << ": a good file is named";
      }
      const auto bad = values.find(file);
      // The damaged file counts as loaded as it was when its well is present with the reference
      // event count.
      const bool asItWas = bad != values.end() && bad->second.size() == cleanValues.at(file).size();
      const size_t named = Named(l.report, file);
      switch (d.outcome) {
        case test::TDamageOutcome::Skipped:
          EXPECT_EQ(bad, values.end()) << what;
          ASSERT_EQ(l.report.Skipped.size(), 1u) << what;
          EXPECT_EQ(l.report.Skipped[0].File, file) << what;
          EXPECT_FALSE(l.report.Skipped[0].Reason.empty()) << what;
          break;
        case test::TDamageOutcome::Incomplete:
          ASSERT_EQ(l.report.Incomplete.size(), 1u) << what;
          EXPECT_EQ(l.report.Incomplete[0].File, file) << what;
          EXPECT_GE(named, 1u) << what;
          // file[7] is the row letter and file.substr(8, 2) the column number, so "Plate1_E06.fcs"
          // gives row 4, column 5; an incomplete well holds at most the 600 simulated events.
          EXPECT_LE(l.plate->Wells.GetWell(file[7] - 'A', std::stoi(file.substr(8, 2)) - 1).Count, 600)
              << what;
          break;
        case test::TDamageOutcome::Merged:
          ASSERT_EQ(l.report.Merged.size(), 1u) << what;
          EXPECT_EQ(l.report.Merged[0].File, file) << what;
          EXPECT_GE(named, 1u) << what;
          // Even when the damaged file brings other parameters, the merged layout starts with the
          // plate's FSC parameter.
          EXPECT_EQ(l.plate->ParName(0).rfind("FSC", 0), 0u)
              << what << ": the plate's own parameters come first";
          break;
        case test::TDamageOutcome::Any:
          // A variant with no fixed outcome may load unchanged, but any change to it must appear
          // in the report.
          EXPECT_TRUE(asItWas || named > 0) << what << ": changed without being named";
          break;
      }
    }
  }
}

// Checks that the plate adopts the parameter count most files share even when the first files
// differ, and that a tie goes to the count met first.
TEST_F(DamagedPlate, TheParametersAreThoseMostFilesShareWhateverTheFirstFile) {
  // Two files of three parameters first, the others of two: the plate keeps two.
  test::TempDir dir;
  const std::vector<test::WellPar> three = {{"FSC-A", "", ""}, {"DAPI-A", "DNA", ""}, {"SSC-A", "", ""}};
  test::WriteWell(dir.path() / "P_A01.fcs", 2, test::WellPattern(1), three);
  test::WriteWell(dir.path() / "P_A02.fcs", 2, test::WellPattern(2), three);
  for (int i = 3; i <= 6; ++i)
    test::WriteWell(dir.path() / ("P_A0" + std::to_string(i) + ".fcs"), 2, test::WellPattern(i));
  TakeShownMessages();
  const Loaded l = Load(dir.path(), nullptr);
  ASSERT_TRUE(l.plate);
  EXPECT_EQ(l.plate->GetCaseSize(), 2);
  EXPECT_EQ(l.plate->Wells.WellNames(), (std::vector<std::string>{"A3", "A4", "A5", "A6"}));
  ASSERT_EQ(l.report.Skipped.size(), 2u);
  EXPECT_EQ(l.report.Skipped[0].File, "P_A01.fcs");
  EXPECT_EQ(l.report.Skipped[1].File, "P_A02.fcs");
  // The reason gives the skipped file's count, the plate's count and the first file that has the
  // plate's count.
  EXPECT_NE(l.report.Skipped[0].Reason.find("3 where the plate's files have 2 (as P_A03.fcs)"),
            std::string::npos)
      << l.report.Skipped[0].Reason;
  EXPECT_EQ(TakeShownMessages().size(), 1u) << "one message for the load";

  // As many of each: the list met first wins.
  test::TempDir tie;
  test::WriteWell(tie.path() / "P_A01.fcs", 2, test::WellPattern(1), three);
  test::WriteWell(tie.path() / "P_A02.fcs", 2, test::WellPattern(2));
  test::WriteWell(tie.path() / "P_A03.fcs", 2, test::WellPattern(3), three);
  test::WriteWell(tie.path() / "P_A04.fcs", 2, test::WellPattern(4));
  const Loaded t = Load(tie.path(), nullptr);
  TakeShownMessages();
  ASSERT_TRUE(t.plate);
  EXPECT_EQ(t.plate->GetCaseSize(), 3);
  // Two files of three parameters against two of two: A01 is met first, so three parameters win
  // and A2 and A4 are dropped.
  EXPECT_EQ(t.plate->Wells.WellNames(), (std::vector<std::string>{"A1", "A3"}));
}

// Checks that an impossible $TOT is cut down to the events the DATA segment holds before wells are
// placed and numbered.
TEST_F(DamagedPlate, ACountTheDataCannotHoldReachesNoTotal) {
  // Two files each claiming 2^31 - 1 events: the plate holds what their DATA holds.
  test::TempDir dir;
  for (int i = 1; i <= 3; ++i) {
    const std::string good = RoomyWell(3, i);
    // A01 and A02 claim 2147483647 events; A03 keeps its true count of 3.
    test::WriteFile(dir.path() / ("P_A0" + std::to_string(i) + ".fcs"),
                    i == 3 ? good : test::WithKeyword(good, "$TOT", "2147483647"));
  }
  TakeShownMessages();
  const Loaded l = Load(dir.path(), nullptr);
  TakeShownMessages();
  ASSERT_TRUE(l.plate);
  // Three wells of three held events each give 9. Adding the claimed counts would exceed the int32
  // range.
  EXPECT_EQ(l.plate->Getevents(), 9);
  ASSERT_EQ(l.report.Incomplete.size(), 2u);
  EXPECT_EQ(l.report.Incomplete[0].Reason, "$TOT gives 2147483647 events, its DATA segment holds 3");
  // A03 starts after the 3 + 3 events held by A01 and A02.
  EXPECT_EQ(l.plate->Wells.GetWell(0, 2).Offset, 6);
  EXPECT_EQ(l.plate->dataset->data.EventNumbers, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}))
      << "event numbers follow the counts the DATA holds";
}

}  // namespace
}  // namespace quorix
