#include <gtest/gtest.h>

#include "zel/common/errors/AssertFatal.h"
#include "zel/common/errors/test/DeathTestSupport.h"

namespace zel::common::errors {
namespace {

using AssertFatalDeathTest = deathtest::DeathTest;

// Standard output is redirected into the captured standard error, a pipe: the report is only seen
// when it was flushed before the abort.
TEST_F(AssertFatalDeathTest, ReportLayout)
{
    constexpr FatalSite kSite{"zel.common/src/zel/common/system/Mutex", 51};
    EXPECT_DEATH(
        {
            deathtest::routeStdoutToStderr();
            ASSERT_FATAL_AT(kSite, "Unknown lock mode!");
        },
        "\\*\\*\\* ASSERT_FATAL \\*\\*\\*\nIn zel.common/src/zel/common/system/Mutex:51: Unknown lock mode!\n");
}

TEST_F(AssertFatalDeathTest, FormatsArguments)
{
    EXPECT_DEATH(
        {
            deathtest::routeStdoutToStderr();
            ASSERT_FATAL("Cannot join thread: %s", "No such process");
        },
        "In .*AssertFatalTest.cpp:[0-9]+: Cannot join thread: No such process\n");
}

}  // namespace
}  // namespace zel::common::errors
