#include "saver/RuntimeImages.h"

#include "persistency/Persistency.h"
#include "persistency/testsupport/TempStorageFolder.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"
#include "ara/per/testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <random>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define POS_PERSISTENCY_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define POS_PERSISTENCY_TSAN 1
#endif
#endif

namespace crash_test {

using namespace persistency_crash;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 200;

pid_t startSaver(int reportFd, std::uint64_t firstGeneration)
{
    std::string first = std::to_string(firstGeneration);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, reportFd, kReportFd);
    char* const argv[] = {const_cast<char*>(POS_PERSISTENCY_SAVER), first.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, POS_PERSISTENCY_SAVER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

/// Runs the saver's shutdown save, killed at `killStep`; true when it was killed, false when it
/// ended by itself (with status 0).
bool shutdownSaveKilledAt(int killStep)
{
    std::string step = std::to_string(killStep);
    char* const argv[] = {const_cast<char*>(POS_PERSISTENCY_SAVER), const_cast<char*>(kShutdownSave), step.data(),
                          nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, POS_PERSISTENCY_SAVER, nullptr, nullptr, argv, environ) != 0) {
        ADD_FAILURE() << POS_PERSISTENCY_SAVER;
        return false;
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return false;
}

bool readReport(int fd, std::uint64_t& generation)
{
    return ::read(fd, &generation, sizeof generation) == static_cast<ssize_t>(sizeof generation);
}

struct Stored {
    std::optional<std::uint64_t> position;
    std::optional<std::uint64_t> image;
};

Stored readBack()
{
    Persistency reader(kStorageName, ara::log::CreateLogger("DBAC", "Persistency access"));
    Stored stored;
    if (const auto position = reader.controlledReadBinaryData(kPositionKey)) {
        stored.position = generationOfPosition(*position);
    }
    if (const auto image = reader.controlledReadBinaryData(kImageKey)) {
        stored.image = generationOf(*image);
    }
    return stored;
}

// The save of a shutdown preparation (the last position, then the runtime image) is killed at
// each step of each file replacement in turn, and the next start reads both back, each of the
// generation before the save or of the save's own, never lost. Two saves take one replacement
// each.
TEST(KillDuringShutdownSave, AtEveryFileStepThePositionAndTheImageComeBackOldOrNew)
{
    persistency_testing::TempStorageFolder folder;
    ara::log::testing::CaptureSink quiet;
    ASSERT_FALSE(shutdownSaveKilledAt(0));
    Stored before = readBack();
    ASSERT_EQ(before.position, std::optional<std::uint64_t>(1));
    ASSERT_EQ(before.image, std::optional<std::uint64_t>(1));
    int kills = 0;
    for (int step = 1; step <= 30 && !::testing::Test::HasFailure(); ++step) {
        SCOPED_TRACE("killed at file step " + std::to_string(step));
        const bool killed = shutdownSaveKilledAt(step);
        const std::uint64_t newest = std::max(*before.position, *before.image) + 1;
        const Stored after = readBack();
        ASSERT_TRUE(after.position) << "the last position is lost";
        ASSERT_TRUE(after.image) << "the runtime image is lost";
        EXPECT_TRUE(*after.position == *before.position || *after.position == newest) << *after.position;
        EXPECT_TRUE(*after.image == *before.image || *after.image == newest) << *after.image;
        if (!killed) {
            EXPECT_EQ(after.position, std::optional<std::uint64_t>(newest));
            EXPECT_EQ(after.image, std::optional<std::uint64_t>(newest));
            break;
        }
        ++kills;
        before = after;
    }
    EXPECT_EQ(kills, 2 * ara::per::testing::kStepsPerFileReplacement);
}

// Each saver is killed after 0 to 2 saves, at a random moment within the time one save takes; a
// reader then finds a whole image, never a torn or mixed one and never one not yet begun, or
// nothing.
TEST(KillDuringControlledSave, EachReadGivesTheOldOrTheNewImageWholeOrNothing)
{
#ifdef POS_PERSISTENCY_TSAN
    GTEST_SKIP() << "one thread only, and slow under the thread checker; the other builds run it";
#endif
    // A kill leaves what the saver wrote in the page cache; only the order of its steps matters,
    // so the storage lives in memory where there is a memory file system.
    const char* memory = "/dev/shm";
    persistency_testing::TempStorageFolder folder(std::filesystem::is_directory(memory)
                                                      ? std::filesystem::path(memory)
                                                      : std::filesystem::temp_directory_path());
    ara::log::testing::CaptureSink quiet;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> savesBeforeKill(0, 2);
    std::uniform_real_distribution<double> partOfSave(0.0, 1.0);
    Clock::duration saveTime = std::chrono::milliseconds(2);
    int found = 0;
    std::uint64_t highest = 0;
    for (int kill = 0; kill < kKills && !::testing::Test::HasFailure(); ++kill) {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        const pid_t pid = startSaver(fds[1], highest);
        ::close(fds[1]);
        ASSERT_GT(pid, 0) << POS_PERSISTENCY_SAVER;
        std::uint64_t last = 0;
        ASSERT_TRUE(readReport(fds[0], last));
        auto reported = Clock::now();
        const int saves = savesBeforeKill(random);
        for (int n = 1; n <= saves; ++n) {
            ASSERT_TRUE(readReport(fds[0], last));
            const auto now = Clock::now();
            saveTime = (saveTime + (now - reported)) / 2;
            reported = now;
        }
        std::this_thread::sleep_until(reported + std::chrono::duration_cast<Clock::duration>(saveTime * partOfSave(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        std::uint64_t more = 0;
        while (readReport(fds[0], more)) {
            last = more;
        }
        ::close(fds[0]);
        highest = std::max(highest, last);

        Persistency reader(kStorageName, ara::log::CreateLogger("DBAC", "Persistency access"));
        const auto image = reader.controlledReadBinaryData(kImageKey);
        if (image) {
            const auto generation = generationOf(*image);
            ASSERT_TRUE(generation) << "a torn image of " << image->size() << " bytes after kill " << kill;
            EXPECT_LE(*generation, last + 1) << "after " << last;
            ++found;
        }
    }
    EXPECT_GT(found, 0);
}

}  // namespace crash_test
