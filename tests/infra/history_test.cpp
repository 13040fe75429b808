#include "infra/history.h"

#include <gtest/gtest.h>

#include "infra/ini_file.h"
#include "support/test_support.h"

namespace quorix {
namespace {

TEST(History, NewEntriesGoOnTopAndTheTwentyFirstDropsTheOldest) {
  test::TempDir dir;
  TIniFile ini(dir.path() / "q.ini");
  THistory h(&ini);
  for (int i = 0; i < 21; ++i) h.AddFile("/plates/p" + std::to_string(i));
  ASSERT_EQ(h.Files().size(), 20u);
  EXPECT_EQ(h.Files().front(), "/plates/p20");
  EXPECT_EQ(h.Files().back(), "/plates/p1");
  h.AddFile("/plates/p10");  // already there: moves up, no copy
  EXPECT_EQ(h.Files().size(), 20u);
  EXPECT_EQ(h.Files()[0], "/plates/p10");
  EXPECT_EQ(h.Files()[1], "/plates/p20");
  EXPECT_EQ(ini.ReadString(THistory::kSection, "FILE0", ""), "/plates/p10");
  EXPECT_EQ(ini.ReadString(THistory::kSection, "FILE19", ""), "/plates/p1");
  // A second history on the same settings reads the same lists.
  THistory again(&ini);
  EXPECT_EQ(again.Files(), h.Files());
}

TEST(History, ChoosingTheSecondEntryMovesItFirstInTheListAndTheSettings) {
  test::TempDir dir;
  TIniFile ini(dir.path() / "q.ini");
  THistory h(&ini);
  h.AddProject("/p/a.qprj");
  h.AddProject("/p/b.qprj");
  h.ChooseProject(1);
  EXPECT_EQ(h.Project, "/p/a.qprj");
  EXPECT_TRUE(h.DataFile.empty());
  EXPECT_EQ(h.Projects(), (std::vector<std::string>{"/p/a.qprj", "/p/b.qprj"}));
  EXPECT_EQ(ini.ReadString(THistory::kSection, "PAP0", ""), "/p/a.qprj");
  EXPECT_EQ(ini.ReadString(THistory::kSection, "PAP1", ""), "/p/b.qprj");
  h.ClearChoice();
  h.ChooseProject(5);  // no entry there: nothing chosen
  EXPECT_TRUE(h.Project.empty());
}

TEST(History, EmptyAndMissingKeysAreSkippedWhenRead) {
  test::TempDir dir;
  TIniFile ini(dir.path() / "q.ini");
  ini.WriteString(THistory::kSection, "FILE0", "/a");
  ini.WriteString(THistory::kSection, "FILE3", "/d");
  ini.WriteString(THistory::kSection, "FILE25", "/ignored");
  ini.WriteString(THistory::kSection, "PAP1", "");
  THistory h(&ini);
  EXPECT_EQ(h.Files(), (std::vector<std::string>{"/a", "/d"}));
  EXPECT_TRUE(h.Projects().empty());
}

}  // namespace
}  // namespace quorix
