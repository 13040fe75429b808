/*
 * Checks writing a gated copy of a plate. ProposeGateFolderName and ValidGateFolderName pick and
 * check the folder name. SaveGatedFiles writes each well's FCS file with only the events whose
 * verdict is non-zero and copies the plate map and INFO folder, while SaveGated ties these steps
 * to a plate, a gate chain and a name question. TGatedPlate builds a two-well plate whose events
 * sit one after another in a single verdict list.
 */
#include "exports/gated_fcs_export.h"

#include <gtest/gtest.h>

#include <string>

#include "exports/export_file.h"
#include "fcs/fcs_reader.h"
#include "gates/contour_gate.h"
#include "infra/error_list.h"
#include "plate_events/plate_data.h"
#include "plate_events/plate_fixture.h"
#include "plate_layout/plate_text_files.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

TEST(GatedFcsExport, ProposedNameIsTheFirstFreeGateFolder) {
  test::TempDir dir;
  // The first GateN not taken by a folder is proposed; a plain file named Gate1 does not count as
  // taken.
  EXPECT_EQ(ProposeGateFolderName(dir.path()), "Gate1");
  fs::create_directories(dir.path() / "Gate1");
  fs::create_directories(dir.path() / "Gate2");
  EXPECT_EQ(ProposeGateFolderName(dir.path()), "Gate3");
  fs::remove(dir.path() / "Gate1");
  test::WriteFile(dir.path() / "Gate1", "a file, no folder");
  EXPECT_EQ(ProposeGateFolderName(dir.path()), "Gate1");
}

TEST(GatedFcsExport, OnlyPlainFolderNamesAreTaken) {
  const struct {
    std::string name;
    bool ok;
  } cases[] = {{"Gate3", true},
               {"my gate", true},
               {"", false},
               {".", false},
               {"..", false},
               {"../up", false},
               {"a/b", false},
               {"a\\b", false},
               {"/abs", false},
               {"..x", true},
               {std::string("a\0b", 3), false}};
  // Names that are empty, . or .., that hold a slash, a backslash or a NUL, or that are absolute
  // are refused, while ..x is an ordinary name.
  for (const auto& c : cases) EXPECT_EQ(ValidGateFolderName(c.name), c.ok) << c.name;
}

// A plate folder with wells A1 (6 events), A2 (no file) and B1 (4 events), a plate map and an
// INFO folder with a subfolder; the plate as loaded, with B1's events after A1's.
struct TGatedPlate : ::testing::Test {
  void SetUp() override {
    test::WriteWell(dir.path() / "w_A1.fcs", 6, test::WellPattern(1));
    test::WriteWell(dir.path() / "w_B1.fcs", 4, test::WellPattern(2));
    test::WriteText(dir.path() / kPlateMapFile, "2\r\n0,0,w_A1.fcs\r\n0,1,w_B1.fcs\r\n");
    test::WriteText(InfoFolder(dir.path()) / "QuorixConcentration.csv", "V2\r\n");
    test::WriteText(InfoFolder(dir.path()) / "sub" / "note.txt", "kept");
    data.fPath = dir.path();
    data.Wells.SetSize(2, 2);
    // Verdicts are indexed across the plate: A1 holds 0..5 and B1 starts at offset 6 with 6..9.
    // Any non-zero verdict keeps an event, 1 and 7 as well as 255, so A1 keeps 1, 2 and 5, and B1
    // keeps 6 and 9, which are its local 0 and 3.
    data.Wells.At(0, 0)->SetOffsetCount(0, 6, {0, 0});
    data.Wells.At(0, 0)->rname = (dir.path() / "w_A1.fcs").string();
    data.Wells.At(1, 0)->SetOffsetCount(6, 4, {0, 1});
    data.Wells.At(1, 0)->rname = (dir.path() / "w_B1.fcs").string();
    // A1 keeps events 1, 2 and 5; B1 keeps events 0 and 3.
    accept = {0, 255, 1, 0, 0, 7, 255, 0, 0, 255};
  }

  // The DAPI-A values of a written well.
  std::vector<float> Events(const fs::path& file) {
    TFCStream fcs(file);
    EXPECT_FALSE(fcs.badfile) << fcs.ErrorText;
    // An unreadable or empty file gives no values, so the comparison fails instead of indexing a
    // dataset that is not there.
    if (fcs.badfile || fcs.Count() == 0) return {};
    return fcs.dataset[0]->data.Values[1];
  }

  test::TempDir dir;
  Tdata data{"plate", 10, 2};
  TAcceptance accept;
};

TEST_F(TGatedPlate, EachWellKeepsOnlyTheAcceptedEvents) {
  const fs::path target = dir.path() / "Gate1";
  const TGatedExportReport report = SaveGatedFiles(data, accept, target, 0);
  EXPECT_EQ(report.FilesWritten, 2);
  EXPECT_TRUE(report.Failures.empty());
  EXPECT_EQ(Events(target / "w_A1.fcs"), (std::vector<float>{1011, 1021, 1051}));
  EXPECT_EQ(Events(target / "w_B1.fcs"), (std::vector<float>{2001, 2031}));
  // The plate map and the whole INFO folder, subfolders included, are copied byte for byte.
  EXPECT_EQ(test::ReadFile(target / kPlateMapFile), test::ReadFile(dir.path() / kPlateMapFile));
  EXPECT_EQ(test::ReadFile(InfoFolder(target) / "QuorixConcentration.csv"), "V2\r\n");
  EXPECT_EQ(test::ReadFile(InfoFolder(target) / "sub" / "note.txt"), "kept");
}

TEST_F(TGatedPlate, ShortVerdictsAndChangedFilesNeverReachAnotherWell) {
  // B1's file now holds more events than were loaded, and the verdicts end inside B1.
  test::WriteWell(dir.path() / "w_B1.fcs", 9, test::WellPattern(2));
  // Eight verdicts end after B1's local event 1 (index 7), so B1 keeps only event 0. None of the
  // events beyond the verdicts or beyond the 4 loaded ones are written, though the file now holds
  // 9.
  accept.resize(8);
  const fs::path target = dir.path() / "Gate1";
  SaveGatedFiles(data, accept, target, 0);
  EXPECT_EQ(Events(target / "w_B1.fcs"), (std::vector<float>{2001}));
}

TEST_F(TGatedPlate, AWellThatCannotBeReadIsListedAndTheOthersWritten) {
  TErrorList::TakeAll();
  fs::remove(dir.path() / "w_A1.fcs");
  // Once A1's file is gone, it is listed once in Failures and once in the error list and gets no
  // output file. B1 is still written, into the new folder G.
  const TGatedExportReport report = SaveGatedFiles(data, accept, dir.path() / "G", 0);
  EXPECT_EQ(report.FilesWritten, 1);
  ASSERT_EQ(report.Failures.size(), 1u);
  EXPECT_EQ(report.Failures[0].rfind("w_A1.fcs: ", 0), 0u) << report.Failures[0];
  EXPECT_EQ(TErrorList::TakeAll().size(), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "G" / "w_A1.fcs"));
  EXPECT_EQ(Events(dir.path() / "G" / "w_B1.fcs"), (std::vector<float>{2001, 2031}));
}

TEST_F(TGatedPlate, TheButtonNeedsAPlateAChainAndAName) {
  TGateChain chain;
  for (int i = 0; i < 3; ++i) chain.Add(std::make_unique<TMultiContourGate>());
  chain.SetCAT(accept);
  std::vector<std::string> asked;
  std::optional<std::string> answer = "Gate1";
  const TAskGateName ask = [&](const std::string& title, const std::string& prompt,
                               const std::string& proposed) {
    asked.push_back(title + "|" + prompt + "|" + proposed);
    return answer;
  };

  TGateChain shortChain;
  for (int i = 0; i < 2; ++i) shortChain.Add(std::make_unique<TMultiContourGate>());
  // A chain of only two gates, or no plate, makes SaveGated return false before any question is
  // asked.
  EXPECT_FALSE(SaveGated(&data, &shortChain, ask, 0));
  EXPECT_FALSE(SaveGated(nullptr, &chain, ask, 0));
  EXPECT_TRUE(asked.empty());

  fs::create_directories(dir.path() / "Gate1");
  answer.reset();  // cancelled
  // Gate1 exists, so Gate2 is proposed, and a cancelled answer returns false.
  EXPECT_FALSE(SaveGated(&data, &chain, ask, 0));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Gate Name|Enter Gate Name: |Gate2");

  answer = "../outside";
  try {
    // A name that leads out of the plate folder throws with kInvalidGateName and creates nothing
    // outside.
    SaveGated(&data, &chain, ask, 0);
    ADD_FAILURE() << "no error";
  } catch (const EExportError& e) {
    EXPECT_STREQ(e.what(), kInvalidGateName);
  }
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "outside"));

  answer = "Gate1";  // an existing folder is written into
  // An existing folder is accepted as the answer, and its path is reported back.
  const auto report = SaveGated(&data, &chain, ask, 0);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Folder, dir.path() / "Gate1");
  EXPECT_EQ(Events(dir.path() / "Gate1" / "w_A1.fcs"), (std::vector<float>{1011, 1021, 1051}));
}

TEST_F(TGatedPlate, GateFolderNamedLikeInfoDoesNotCopyIntoItself) {
  // The target is the INFO folder itself: INFO is copied into it once with its subfolder, and that
  // copy is not copied again, so no third INFO level appears.
  const TGatedExportReport report = SaveGatedFiles(data, accept, InfoFolder(dir.path()), 0);
  EXPECT_EQ(report.FilesWritten, 2);
  EXPECT_EQ(test::ReadFile(InfoFolder(InfoFolder(dir.path())) / "sub" / "note.txt"), "kept");
  EXPECT_FALSE(fs::exists(InfoFolder(InfoFolder(InfoFolder(dir.path())))));
}

}  // namespace
}  // namespace quorix
