// Points the per-user folder (settings, default legend table, the daily log) at a scratch folder
// for the whole test run.

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kHome =
    ::testing::AddGlobalTestEnvironment(new quorix::test::HomeEnvironment);

}  // namespace
