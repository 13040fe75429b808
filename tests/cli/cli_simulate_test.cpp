// Runs the built quorix-cli simulate command.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "cli_run.h"
#include "fcs/fcs_reader.h"
#include "support/test_support.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

test::RunResult RunSimulate(const std::string& args, const test::TempDir& dir) {
  return test::RunCli("simulate " + args, dir);
}

std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).generic_string()] = test::ReadFile(e.path());
  return out;
}

TEST(CliSimulate, TwoRunsWithOneSeedWriteTheSamePlate) {
  test::TempDir dir;
  const fs::path a = dir.path() / "a", b = dir.path() / "b";
  const test::RunResult first = RunSimulate("'" + a.string() + "' --wells 384 --events 50 --seed 42", dir);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("Wrote 384 wells"), std::string::npos) << first.out;
  const test::RunResult second = RunSimulate("--seed 42 --events 50 --wells 384 '" + b.string() + "'", dir);
  ASSERT_EQ(second.status, 0) << second.err;
  const auto plate = Files(a);
  EXPECT_EQ(plate.size(), 384u + 2);
  EXPECT_TRUE(plate == Files(b)) << "same bytes from two processes";

  TFCStream well(a / "Plate1_P24.fcs");
  ASSERT_FALSE(well.badfile) << well.ErrorText;
  EXPECT_EQ(well.ParName_Stain(2), "FL-3-H DAPI P450 H");
}

TEST(CliSimulate, DefaultsAndErrors) {
  test::TempDir dir;
  const test::RunResult plain = RunSimulate("'" + (dir.path() / "plain").string() + "' --events 20", dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(Files(dir.path() / "plain").size(), 96u + 2) << "96 wells by default";

  struct Case {
    const char* args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"", 2, "OUT_DIR is missing"},
      {"x --wells 100", 2, "--wells takes 96 or 384, not '100'"},
      {"x --events 0", 2, "--events takes a whole number from 1 to 10000000, not '0'"},
      {"x --seed -1", 2, "--seed takes a whole number"},
      {"x --seed 18446744073709551616", 2, "--seed takes a whole number"},
      {"x --seed", 2, "--seed needs a value"},
      {"x y", 2, "one OUT_DIR only"},
      {"x --colour red", 2, "unknown option '--colour'"},
      {"x --linearity 3", 2, "--linearity takes a ratio from 1.5 to 2.5"},
      {"x --cv 0.2,4", 2, "--cv takes a CV in percent or a range P,Q from 0.5 to 15, not '0.2,4'"},
      {"x --g2-share 1", 2, "--g2-share takes a share from 0 to 0.9"},
  };
  for (const auto& c : cases) {
    const test::RunResult r = RunSimulate(c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
  const test::RunResult used = RunSimulate("'" + (dir.path() / "plain").string() + "'", dir);
  EXPECT_EQ(used.status, 1);
  EXPECT_NE(used.err.find("is not empty"), std::string::npos) << used.err;
}

}  // namespace
}  // namespace quorix
