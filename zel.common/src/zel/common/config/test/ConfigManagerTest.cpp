/*
 * Checks parsing, lookup order and number conversion on local tables, and the plain-pointer
 * functions on the process-wide one. Tests that use fromText get a table of their own and share
 * nothing. The last test appends to the shared table, so the empty dump expected by
 * BuiltInTableIsEmpty holds only in a process where that append has not yet happened.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "zel/common/config/ConfigManager.h"
#include "zel/common/config/ThreadSettings.h"

namespace zel::common::config {
namespace {

ConfigManager fromText(const std::string& text)
{
    ConfigManager manager;
    std::istringstream in(text);
    manager.parse(in);
    return manager;
}

TEST(ConfigManager, BuiltInTableIsEmpty)
{
    const ConfigManager* manager = ConfigManager::getInstance();
    ASSERT_NE(manager, nullptr);
    // A second call must hand back the same object, not a new table.
    EXPECT_EQ(ConfigManager::getInstance(), manager);

    std::int32_t priority = -1;
    EXPECT_FALSE(manager->getPriority("zel.common.ipc.Timer", priority));
    EXPECT_EQ(priority, -1);
    // Starts as 0, which is kSchedNormal, so the check below proves that a miss still writes
    // kSchedUnset.
    std::int32_t index = 0;
    EXPECT_FALSE(manager->getSchedPolicy("zel.common.ipc.Timer", "", index));
    EXPECT_EQ(index, ConfigManager::kSchedUnset);

    std::ostringstream out;
    manager->dump(out);
    EXPECT_EQ(out.str(), "== zel::common::config::ConfigManager ==\ncfgfile: \n... is empty\n");
}

TEST(ConfigManager, ParseTrimsAndSkipsLinesWithoutEquals)
{
    // The comment, the blank line and the last line lack '=' and add no entry. getline removes
    // only the '\n', so the '\r' after 262144 has to go through trim.
    const ConfigManager manager = fromText("# comment\n\n  Worker.stacksize \t=\t 262144\r\nnot a setting\n");
    std::uint32_t size = 0x10000;
    EXPECT_TRUE(manager.getStackSize("Worker", size));
    EXPECT_EQ(size, 262144u);
    std::string value;
    EXPECT_TRUE(manager.find("Worker.stacksize", value));
    EXPECT_EQ(value, "262144");

    std::ostringstream out;
    // The dump shows the trimmed key and value, and its single entry line proves that the other
    // lines were dropped.
    manager.dump(out);
    EXPECT_EQ(out.str(), "== zel::common::config::ConfigManager ==\ncfgfile: \nWorker.stacksize = 262144\n");
}

TEST(ConfigManager, FirstMatchingEntryWins)
{
    // The first pattern splits into "zel." and ".priority", which fit the start and end of the
    // requested key. Its 5 therefore hides the exact entries with 9 and 7 below it.
    const ConfigManager manager = fromText("zel.*.priority = 5\nzel.common.ipc.Timer.priority = 9\n"
                                           "zel.common.ipc.Timer.priority = 7\n");
    std::int32_t priority = -1;
    EXPECT_TRUE(manager.getPriority("zel.common.ipc.Timer", priority));
    EXPECT_EQ(priority, 5);
}

TEST(ConfigManager, NotFoundLeavesValuesInPlace)
{
    const ConfigManager manager = fromText("Other.stacksize = 1\n");
    std::uint32_t size = 0x10000;
    EXPECT_FALSE(manager.getStackSize("Worker", size));
    EXPECT_EQ(size, 0x10000u);
    // Begins non-zero to show the difference from size above: a miss resets the mask but keeps the
    // stack size.
    std::uint32_t mask = 7;
    EXPECT_FALSE(manager.getCpuAffinity("Worker", mask));
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(manager.getExitTime("Worker"), 0u);
    EXPECT_EQ(manager.getWarnTime("Worker"), 0u);
    std::string partition = "keep";
    EXPECT_FALSE(manager.getPartition("Worker", "", partition));
    EXPECT_EQ(partition, "keep");
}

TEST(ConfigManager, ValuesWithoutNumbersReadAsZero)
{
    // The four values cover no digits at all, digits followed by a unit, a number beyond 32 bits,
    // and a sign where only unsigned numbers are read. All four count as found.
    const ConfigManager manager = fromText("Worker.priority = high\nWorker.exittime = 250ms\n"
                                           "Worker.warntime = 99999999999\nWorker.cpuaffinity = -3\n");
    std::int32_t priority = -1;
    EXPECT_TRUE(manager.getPriority("Worker", priority));
    EXPECT_EQ(priority, 0);
    EXPECT_EQ(manager.getExitTime("Worker"), 250u);
    EXPECT_EQ(manager.getWarnTime("Worker"), 0xFFFFFFFFu);  // saturates instead of wrapping
    // Starts at 1, but "-3" stops at its sign and reads as 0, so found and an empty mask occur
    // together.
    std::uint32_t mask = 1;
    EXPECT_TRUE(manager.getCpuAffinity("Worker", mask));
    EXPECT_EQ(mask, 0u);
}

TEST(ConfigManager, ModeKeysComeFirstThenNameThenDefault)
{
    const ConfigManager manager = fromText("Worker.priority.fast = -5\nWorker.priority = 10\ndefaultpriority = 3\n"
                                           "Worker.partition.fast = rt extra\nWorker.partition = base\n");
    std::int32_t priority = 0;
    EXPECT_TRUE(manager.getPriority("Worker", "fast", priority));
    EXPECT_EQ(priority, -5);
    // No entry names "slow", so the lookup falls back to "Worker.priority".
    EXPECT_TRUE(manager.getPriority("Worker", "slow", priority));
    EXPECT_EQ(priority, 10);
    EXPECT_TRUE(manager.getPriority("Worker", priority));
    EXPECT_EQ(priority, 10);
    // "Other" has neither a mode key nor a name key, which leaves defaultpriority.
    EXPECT_TRUE(manager.getPriority("Other", "fast", priority));
    EXPECT_EQ(priority, 3);

    std::string partition;
    EXPECT_TRUE(manager.getPartition("Worker", "fast", partition));
    EXPECT_EQ(partition, "rt");
    // The empty mode first asks for "Worker.partition.", which no entry matches, and then for
    // "Worker.partition".
    EXPECT_TRUE(manager.getPartition("Worker", "", partition));
    EXPECT_EQ(partition, "base");
}

struct SchedCase {
    const char* text;
    const char* name;
    bool found;
    std::int32_t index;
};

TEST(ConfigManager, SchedPolicyNamesMapToIndexes)
{
    // A specific key beats the default, and "BATCH" or an empty value is found yet maps to
    // kSchedUnset. Only the last case is not found at all, with the same index.
    const SchedCase cases[] = {
        {"defaultsched = RR\n", "Worker", true, ConfigManager::kSchedRr},
        {"Worker.sched = FIFO\ndefaultsched = RR\n", "Worker", true, ConfigManager::kSchedFifo},
        {"Worker.sched = NORMAL\n", "Worker", true, ConfigManager::kSchedNormal},
        {"Worker.sched = BATCH\n", "Worker", true, ConfigManager::kSchedUnset},
        {"Worker.sched =\n", "Worker", true, ConfigManager::kSchedUnset},
        {"Other.sched = FIFO\n", "Worker", false, ConfigManager::kSchedUnset},
    };
    for (const auto& c : cases) {
        const ConfigManager manager = fromText(c.text);
        // -7 is no SchedIndex, so an index left unwritten would show up in every case.
        std::int32_t index = -7;
        EXPECT_EQ(manager.getSchedPolicy(c.name, "", index), c.found) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
    }
}

// The plain-pointer functions read the process-wide table, which is empty in this build.
TEST(ThreadSettings, NothingIsFoundInTheBuiltInTable)
{
    cpu_set_t set;
    EXPECT_EQ(getThreadCpuAffinity("Worker", &set), -1);
    char partition[8] = "x";
    EXPECT_EQ(getThreadPartition("Worker", "", partition, sizeof(partition)), -1);
    // One variable passes through all three calls below, so the final 42 shows that none of them
    // writes on a miss.
    std::int32_t value = 42;
    EXPECT_EQ(getThreadPriority("Worker", &value), -1);
    EXPECT_EQ(getThreadPriorityForMode("Worker", "fast", &value), -1);
    EXPECT_EQ(getThreadSchedPolicy("Worker", &value), -1);
    EXPECT_EQ(value, 42);
}

}  // namespace
}  // namespace zel::common::config

namespace zel::common::config {
namespace {

// Entries appended to the process-wide table (each test runs in a process of its own).
TEST(ThreadSettings, FoundValuesThroughThePlainPointerForm)
{
    // "Plain.priority.fast" stands below "Plain.priority" on purpose: the mode lookup must still
    // return 3, because the mode key is searched through the whole table first.
    std::istringstream text("Plain.partition = base rest\nPlain.priority = 12\nPlain.priority.fast = 3\n"
                            "Plain.sched = FIFO\nPlain.cpuaffinity = 5\n");
    ConfigManager::getInstance()->parse(text);

    char fits[8] = {};
    EXPECT_EQ(getThreadPartition("Plain", "", fits, sizeof(fits)), 0);
    EXPECT_STREQ(fits, "base");
    char shortBuffer[3] = {};
    // "base" has 4 characters and the buffer 3 bytes, so two characters and the terminator are
    // kept and the result is 4 + 1 = 5.
    EXPECT_EQ(getThreadPartition("Plain", "", shortBuffer, sizeof(shortBuffer)), 5);
    EXPECT_STREQ(shortBuffer, "ba");

    std::int32_t value = 0;
    EXPECT_EQ(getThreadPriority("Plain", &value), 0);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(getThreadPriorityForMode("Plain", "fast", &value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(getThreadSchedPolicy("Plain", &value), 0);
    // "FIFO" goes through two mappings, first to kSchedFifo and then to the system's policy
    // constant.
    EXPECT_EQ(value, SCHED_FIFO);

    cpu_set_t set;
    EXPECT_EQ(getThreadCpuAffinity("Plain", &set), 0);
    // Mask 5 is binary 101, which selects CPUs 0 and 2.
    EXPECT_EQ(CPU_COUNT(&set), 2);
    EXPECT_TRUE(CPU_ISSET(0, &set));
    EXPECT_TRUE(CPU_ISSET(2, &set));
}

}  // namespace
}  // namespace zel::common::config
