// Points the per-user folder (settings, default legend table, the daily log) at a scratch folder
// for the whole test run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/test_support.h"

namespace {

class HomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<quorix::test::TempDir>();
    setenv("QUORIX_HOME", dir_->path().c_str(), 1);
  }
  void TearDown() override { dir_.reset(); }

 private:
  std::unique_ptr<quorix::test::TempDir> dir_;
};

[[maybe_unused]] ::testing::Environment* const kHome =
    ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

}  // namespace
