/*
 * Exercises ConfigWatcher against real files in temporary directories: which paths it accepts, how
 * it compares names, and which changes reach its listener. A write to a watched file reconfigures
 * the LoggingManager and calls configChanged, which stores the path under a mutex and wakes the
 * waiting test. The LoggingManager is a singleton that would outlive a test, so TearDown destroys
 * it.
 */
#include "TempDirectory.h"

#include "zel/common/logging/ConfigWatcher.h"
#include "zel/common/logging/LoggingManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

namespace zel::common::logging {
namespace {

class Listener : public ConfigListener {
public:
    void configChanged(const std::string& path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paths.push_back(path);
        m_changed.notify_all();
    }
    /// Waits (generously) for the n-th change and returns the paths seen.
    std::vector<std::string> waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // On a timeout the paths seen so far are returned, so the comparison in the test fails
        // instead of hanging.
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_paths.size() >= count; });
        return m_paths;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_paths;
};

class ConfigWatcherTest : public ::testing::Test {
protected:
    void TearDown() override { LoggingManager::destroyInstance(); }

    testing::InTempDirectory cwd;  // the reconfiguration's log files land here
    testing::TempDirectory dir;
};

TEST_F(ConfigWatcherTest, SamePathIsWatchedOnce)
{
    ConfigWatcher watcher;
    const std::string path = dir.file("log.ini");
    EXPECT_TRUE(watcher.addWatch(path));
    // A repeated path succeeds without adding an entry, which is why index 1 matches nothing
    // below.
    EXPECT_TRUE(watcher.addWatch(path));
    EXPECT_TRUE(watcher.fileNameEquals("log.ini", 0));
    EXPECT_FALSE(watcher.fileNameEquals("log.ini", 1));
    EXPECT_TRUE(watcher.fileNameEquals(std::wstring(L"log.ini"), 0));
    // A first argument of 0 gives false even though the name matches, and so does an empty name.
    EXPECT_FALSE(watcher.fileNameEqualsIfSet(0, "log.ini", 0));
    EXPECT_FALSE(watcher.fileNameEqualsIfSet(1, "", 0));
    EXPECT_TRUE(watcher.fileNameEqualsIfSet(1, "log.ini", 0));
}

TEST_F(ConfigWatcherTest, PathWithoutDirectoryFails)
{
    ConfigWatcher watcher;
    EXPECT_FALSE(watcher.addWatch("no-such-file-here"));
}

TEST_F(ConfigWatcherTest, ChangesOfWatchedFilesOnlyAreReported)
{
    Listener listener;
    {
        ConfigWatcher watcher;
        watcher.setListener(&listener);
        const std::string first = dir.file("a.ini");
        const std::string second = dir.file("b.ini");  // same directory: shares the watch descriptor
        ASSERT_TRUE(watcher.addWatch(first));
        ASSERT_TRUE(watcher.addWatch(second));
        // Written first, so a wrong report of it would stand at the front of the paths and break
        // the comparison.
        std::ofstream(dir.file("other.ini")) << "ignored";
        std::ofstream(second) << "[logging]\n";
        // Waiting here before touching the other file fixes the order of the two reports.
        EXPECT_EQ(listener.waitFor(1), std::vector<std::string>{second});
        std::ofstream(first) << "[logging]\n";
        EXPECT_EQ(listener.waitFor(2), (std::vector<std::string>{second, first}));
        EXPECT_TRUE(LoggingManager::getInstance().isConfigured());
        watcher.setListener(nullptr);
    }  // the destructor wakes and joins the thread
}

}  // namespace
}  // namespace zel::common::logging
