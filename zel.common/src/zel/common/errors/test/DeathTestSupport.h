// Death-test helpers: the thread-safe death-test style and the fatal report made visible to it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

namespace zel::common::deathtest {

/// Base of death-test fixtures: re-executes the binary for each death test, which is safe with the
/// threads the library starts.
class DeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

/// The fatal report goes to standard output; death tests match standard error. Call first thing
/// inside the dying statement.
inline void routeStdoutToStderr()
{
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

}  // namespace zel::common::deathtest
