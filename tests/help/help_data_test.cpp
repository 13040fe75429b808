// The help file: its element layout, what a reader accepts, the backup kept on the first save, and
// that a file which cannot be read or written is reported once and changes nothing.

#include <gtest/gtest.h>

#include "help/help_data.h"
#include "infra/error_list.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Each test gets a fresh temporary folder, and the help file is quorix.xml inside it.
class HelpDataTest : public ::testing::Test {
 protected:
  // Pending shown messages are drained first, so each test's message checks see only what that
  // test caused.
  void SetUp() override { TakeShownMessages(); }
  std::filesystem::path File() const { return dir.path() / "quorix.xml"; }
  TempDir dir;
};

// These are the exact bytes SaveHelp must write: the XML declaration, two-space indents, one Line
// per text line, and & < > written as entities. Main comes before Plate although Plate is added
// first below, so the written order does not follow insertion.
constexpr const char* kTwoWindows =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data>\n"
    "  <Form>\n"
    "    <Name>Main</Name>\n"
    "    <Controls>\n"
    "      <Control>\n"
    "        <Name>OpenButton</Name>\n"
    "        <Show>True</Show>\n"
    "        <Memo>\n"
    "          <Line>Opens a plate folder.</Line>\n"
    "          <Line>Gates &amp; bands &lt;2C&gt; \xC2\xB5m</Line>\n"
    "        </Memo>\n"
    "      </Control>\n"
    "    </Controls>\n"
    "  </Form>\n"
    "  <Form>\n"
    "    <Name>Plate</Name>\n"
    "    <Controls>\n"
    "      <Control>\n"
    "        <Name>Grid</Name>\n"
    "        <Show>False</Show>\n"
    "        <Memo>\n"
    "          <Line>One cell per well.</Line>\n"
    "        </Memo>\n"
    "      </Control>\n"
    "    </Controls>\n"
    "  </Form>\n"
    "</Data>\n";

TEST_F(HelpDataTest, SavedFileHasTheElementLayoutAndReadsBack) {
  THelpData data(File());
  data.AddHelp("Plate", "Grid", {"One cell per well."}, false);
  data.AddHelp("Main", "OpenButton", {"Opens a plate folder.", "Gates & bands <2C> \xC2\xB5m"}, true);
  ASSERT_TRUE(data.SaveHelp());
  // The comparison is byte for byte against the expected layout.
  EXPECT_EQ(ReadFile(File()), kTwoWindows);

  THelpData again(File());
  ASSERT_TRUE(again.LoadHelp());
  const THelpRecord* open = again.FindHelpRecord("Main", "OpenButton");
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->Show);
  // The entities read back as & < >, and the non-ASCII bytes come back unchanged.
  EXPECT_EQ(open->Value, (std::vector<std::string>{"Opens a plate folder.", "Gates & bands <2C> \xC2\xB5m"}));
  ASSERT_NE(again.FindHelpRecord("Plate", "Grid"), nullptr);
  EXPECT_FALSE(again.FindHelpRecord("Plate", "Grid")->Show);
  // An unknown control in a known window gives nullptr.
  EXPECT_EQ(again.FindHelpRecord("Plate", "Nothing"), nullptr);
  EXPECT_TRUE(TakeShownMessages().empty());
}

// ReadXml parses the string directly, without a file. Only "true" in any letter case or exactly
// "1" counts, after surrounding blanks are trimmed: "11" and "Truely" show that a prefix match is
// not enough, and the empty text is false.
TEST_F(HelpDataTest, ShowIsTrueOnlyForTrueInAnyCaseOrOne) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"True", true}, {" true ", true}, {"TRUE", true}, {"1", true},   {"False", false},
      {"0", false},   {"yes", false},   {"", false},    {"11", false}, {"Truely", false}};
  for (const auto& [show, expected] : cases) {
    THelpData data(File());
    data.ReadXml("<Data><Form><Name>W</Name><Controls><Control><Name>C</Name><Show>" + show +
                 "</Show><Memo/></Control></Controls></Form></Data>");
    ASSERT_NE(data.FindHelpRecord("W", "C"), nullptr) << show;
    EXPECT_EQ(data.FindHelpRecord("W", "C")->Show, expected) << "'" << show << "'";
  }
}

// Loading merges into the records already held. The record for Main/OpenButton takes the file's
// two lines and its Show, replacing the old text. Main/Keep, absent from the file, stays as it
// was. Plate/Grid is added.
TEST_F(HelpDataTest, LoadingMergesIntoTheTextsAlreadyHeld) {
  THelpData data(File());
  data.AddHelp("Main", "OpenButton", {"old text", "second old line"}, false);
  data.AddHelp("Main", "Keep", {"untouched"}, true);
  WriteFile(File(), kTwoWindows);
  ASSERT_TRUE(data.LoadHelp());
  EXPECT_EQ(data.FindHelpRecord("Main", "OpenButton")->Value.size(), 2u);
  EXPECT_EQ(data.FindHelpRecord("Main", "OpenButton")->Value[0], "Opens a plate folder.");
  EXPECT_TRUE(data.FindHelpRecord("Main", "OpenButton")->Show);
  EXPECT_EQ(data.FindHelpRecord("Main", "Keep")->Value, std::vector<std::string>{"untouched"});
  EXPECT_NE(data.FindHelpRecord("Plate", "Grid"), nullptr);
}

// A missing file is no error: LoadHelp returns true, adds no windows and shows no message.
TEST_F(HelpDataTest, MissingFileIsNoErrorAndGivesNoTexts) {
  THelpData data(File());
  EXPECT_TRUE(data.LoadHelp());
  EXPECT_TRUE(data.Windows().empty());
  EXPECT_TRUE(TakeShownMessages().empty());
}

// The binary case passes its length, 9 (3 bytes plus "<Data>"), because a string built from a char
// pointer alone would stop at the leading NUL. Every case must show exactly one "Error in <path>"
// message and leave the one record held before loading.
TEST_F(HelpDataTest, UnreadableFileIsReportedOnceAndChangesNothing) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"not xml", "<Data><Form><Name>Main</Name>"},  // cut off half-way
      {"other root", "<Workbook><Form><Name>Main</Name></Form></Workbook>"},
      {"binary", std::string("\x00\xFF\xFE<Data>", 9)},
  };
  for (const auto& [what, bytes] : files) {
    WriteFile(File(), bytes);
    THelpData data(File());
    data.AddHelp("Main", "OpenButton", {"kept"}, true);
    EXPECT_FALSE(data.LoadHelp()) << what;
    EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{"Error in " + File().string()}) << what;
    EXPECT_EQ(data.Windows().size(), 1u) << what;
    EXPECT_EQ(data.FindHelpRecord("Main", "OpenButton")->Value, std::vector<std::string>{"kept"}) << what;
  }
  // A folder where the file should be cannot be read either.
  std::filesystem::remove(File());
  // A folder at the file's path exists but cannot be read. Unlike a missing file, this fails and
  // shows one message.
  std::filesystem::create_directory(File());
  THelpData data(File());
  EXPECT_FALSE(data.LoadHelp());
  EXPECT_EQ(TakeShownMessages().size(), 1u);
}

TEST_F(HelpDataTest, FirstSaveKeepsTheOldFileAsBackupAndLaterSavesLeaveIt) {
  // The backup name is the file's full name with ".bac" appended.
  const auto backup = std::filesystem::path(File().string() + ".bac");
  THelpData data(File());
  data.AddHelp("Main", "A", {"first"}, false);
  ASSERT_TRUE(data.SaveHelp());
  EXPECT_FALSE(std::filesystem::exists(backup)) << "nothing to keep before the first file";
  const std::string first = ReadFile(File());

  data.AddHelp("Main", "A", {"second"}, false);
  ASSERT_TRUE(data.SaveHelp());
  // The second save keeps the file from the first save as the backup.
  EXPECT_EQ(ReadFile(backup), first);
  const std::string second = ReadFile(File());
  EXPECT_NE(second.find("second"), std::string::npos);

  data.AddHelp("Main", "A", {"third"}, false);
  ASSERT_TRUE(data.SaveHelp());
  EXPECT_EQ(ReadFile(backup), first) << "an existing backup is not replaced";
  EXPECT_NE(ReadFile(File()).find("third"), std::string::npos);
}

TEST_F(HelpDataTest, FailedSaveIsReportedAndLeavesNoFile) {
  // The parent folder does not exist, so saving fails with one message and creates no file.
  const auto file = dir.path() / "missing-folder" / "quorix.xml";
  THelpData data(file);
  data.AddHelp("Main", "A", {"text"}, false);
  EXPECT_FALSE(data.SaveHelp());
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{"Error in " + file.string()});
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(HelpDataTest, EditorSaveStoresLinesOrRemovesTheRecordForBlankText) {
  THelpData data(File());
  // The edited text is split on both CRLF and LF, and the final newline adds no empty line. The
  // save also writes the file, as the reread below shows.
  ASSERT_TRUE(SaveEditedHelp(data, "Main", "OpenButton", "Opens a plate.\r\nPick the folder.\n", true));
  ASSERT_NE(data.FindHelpRecord("Main", "OpenButton"), nullptr);
  EXPECT_EQ(data.FindHelpRecord("Main", "OpenButton")->Value,
            (std::vector<std::string>{"Opens a plate.", "Pick the folder."}));
  EXPECT_TRUE(data.FindHelpRecord("Main", "OpenButton")->Show);
  THelpData reread(File());
  ASSERT_TRUE(reread.LoadHelp());
  EXPECT_NE(reread.FindHelpRecord("Main", "OpenButton"), nullptr);

  // Text made only of blanks, tabs and newlines removes the record, both in memory and in the
  // saved file.
  ASSERT_TRUE(SaveEditedHelp(data, "Main", "OpenButton", "  \n\t \n", false));
  EXPECT_EQ(data.FindHelpRecord("Main", "OpenButton"), nullptr);
  THelpData after(File());
  ASSERT_TRUE(after.LoadHelp());
  EXPECT_EQ(after.FindHelpRecord("Main", "OpenButton"), nullptr);
}

}  // namespace
}  // namespace quorix

namespace quorix {
namespace {

// The texts installed by the packages (<prefix>/share/quorix/quorix.xml) are read when no file lies
// beside the program; a file beside the program (a build tree, or one the help editor wrote) wins.
TEST(HelpFileName, BesideTheProgramElseTheInstalledShareFolder) {
  const test::TempDir dir;
  const std::filesystem::path bin = dir.path() / "bin";
  const std::filesystem::path share = dir.path() / "share" / "quorix";
  std::filesystem::create_directories(bin);
  // With no file anywhere, the result is the file beside the program, where the help editor
  // writes.
  EXPECT_EQ(HelpFileName(bin), bin / "quorix.xml") << "nothing anywhere: where the editor writes";
  std::filesystem::create_directories(share);
  test::WriteFile(share / "quorix.xml", "<Data/>");
  // The share folder is reached from bin, so the result is compared after lexical normalization.
  EXPECT_EQ(HelpFileName(bin), (share / "quorix.xml").lexically_normal());
  test::WriteFile(bin / "quorix.xml", "<Data/>");
  // A file beside the program takes precedence over the share folder's file once it exists.
  EXPECT_EQ(HelpFileName(bin), bin / "quorix.xml");
  std::filesystem::remove(bin / "quorix.xml");
  std::filesystem::create_directories(bin / "quorix.xml");
  // A folder named quorix.xml beside the program is passed over, and the share file is chosen
  // again.
  EXPECT_EQ(HelpFileName(bin), (share / "quorix.xml").lexically_normal()) << "a folder is no help file";
}

}  // namespace
}  // namespace quorix
