// Points the per-user folder (and so the daily log that bad files are reported to) at a scratch
// folder for the whole test run.

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kHome =
    ::testing::AddGlobalTestEnvironment(new quorix::test::HomeEnvironment);

}  // namespace
