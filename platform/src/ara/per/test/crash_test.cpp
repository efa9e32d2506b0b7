#include "storage_folder.h"

#include "saver/generation.h"

#include "ara/per/key_value_storage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using ara::per::KeyValueStorage;
using ara::per::KvsType;
using ara::per::test::sameValue;

#if defined(__SANITIZE_THREAD__)
#define POS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define POS_THREAD_SANITIZER 1
#endif
#endif

namespace {

using ara::per::test::generationValues;
using ara::per::test::kCrashStorageName;
using ara::per::test::kGenerationKey;

constexpr int kKills = 200;
constexpr std::chrono::microseconds kFirstGuessOfSaveTime{1000};

// Starts the saver with its report descriptor on the write end of a pipe; returns its pid.
pid_t startSaver(int reportFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, reportFd, ara::per::test::kReportFd);
    char* const argv[] = {const_cast<char*>(POS_PER_SAVER), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, POS_PER_SAVER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The last generation the saver reported, reading until it has gone; nothing when it reported none.
std::optional<std::uint64_t> lastReported(int fd)
{
    std::optional<std::uint64_t> last;
    std::uint64_t g = 0;
    while (::read(fd, &g, sizeof g) == sizeof g) {
        last = g;
    }
    return last;
}

// The storage holds one whole generation; returns it.
std::uint64_t storedGeneration()
{
    KeyValueStorage kvs(kCrashStorageName);
    const std::uint64_t g = kvs.HasKey(kGenerationKey) ? kvs.GetValue(kGenerationKey).GetUInt64() : 0;
    if (g == 0) {
        EXPECT_TRUE(kvs.GetAllKeys().empty());
        return g;
    }
    const auto expected = generationValues(g);
    EXPECT_EQ(kvs.GetAllKeys().size(), expected.size());
    for (const auto& [key, value] : expected) {
        EXPECT_TRUE(sameValue(kvs.GetValue(key), value)) << key << " of generation " << g;
    }
    return g;
}

// A kill leaves what the saver wrote in the page cache; only the order of its steps matters, so
// the test runs in memory where there is a memory file system, free of other disk traffic.
class KillDuringSave : public ara::per::test::StorageFolderTest {
protected:
    std::string parentFolder() const override
    {
        const char* kMemory = "/dev/shm";
        return std::filesystem::is_directory(kMemory) ? kMemory : StorageFolderTest::parentFolder();
    }
};

// Each saver is killed after 0, 1 or 2 of its saves, at a random moment within the time that
// one save has taken so far, so that the moments spread over the whole save on any machine.
TEST_F(KillDuringSave, StorageAlwaysHoldsTheLastOrThePreviousGeneration)
{
#ifdef POS_THREAD_SANITIZER
    GTEST_SKIP() << "one thread only, and slow under the thread checker; the other sanitizer builds run it";
#endif
    using Clock = std::chrono::steady_clock;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> savesBeforeKill(0, 2);
    std::uniform_real_distribution<double> partOfSave(0.0, 1.0);
    auto saveTime = std::chrono::duration_cast<Clock::duration>(kFirstGuessOfSaveTime);
    std::uint64_t previous = 0;
    int killsDuringWrite = 0;
    for (int kill = 0; kill < kKills && !HasFailure(); ++kill) {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        const pid_t pid = startSaver(fds[1]);
        ::close(fds[1]);
        ASSERT_GT(pid, 0) << POS_PER_SAVER;
        std::uint64_t last = 0;
        ASSERT_EQ(::read(fds[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
        ASSERT_EQ(last, previous);
        // The first save of a saver takes longer than the next ones; only those are measured.
        auto reported = Clock::now();
        const int saves = savesBeforeKill(random);
        for (int n = 1; n <= saves; ++n) {
            ASSERT_EQ(::read(fds[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
            const auto now = Clock::now();
            if (n > 1) {
                saveTime = (saveTime + (now - reported)) / 2;
            }
            reported = now;
        }
        const auto moment = std::chrono::duration_cast<Clock::duration>(saveTime * partOfSave(random));
        std::this_thread::sleep_until(reported + moment);
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "saver ended with " << status;
        last = lastReported(fds[0]).value_or(last);
        ::close(fds[0]);
        killsDuringWrite += exists(kCrashStorageName + ".json.tmp") ? 1 : 0;

        const std::uint64_t stored = storedGeneration();
        EXPECT_TRUE(stored == last || stored == last + 1) << "stored " << stored << ", last saved " << last;
        previous = stored;
    }
    EXPECT_GT(previous, 0u);
    EXPECT_GT(killsDuringWrite, 0);
    for (const auto& f : files()) {
        EXPECT_EQ(f.find("damaged"), std::string::npos) << f;
    }
}

}  // namespace
