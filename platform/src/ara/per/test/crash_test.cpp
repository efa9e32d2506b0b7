#include "storage_folder.h"

#include "ara/per/key_value_storage.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using ara::per::KeyValueStorage;
using ara::per::KvsType;
using ara::per::test::sameValue;

namespace {

const std::string kName = "POS_Key_Value_Port";
const std::string kGenerationKey = "generation";
const std::string kImageKey = "rnfPayload";
constexpr std::size_t kImageSize = 8192;
constexpr int kKeysPerKind = 4;
constexpr int kKills = 200;
constexpr std::chrono::microseconds kLongestLife{12000};

// Every value a generation stores: each key of each kind carries the generation.
std::vector<std::pair<std::string, KvsType>> generationValues(std::uint64_t g)
{
    std::vector<std::pair<std::string, KvsType>> values;
    for (int i = 0; i < kKeysPerKind; ++i) {
        const std::string n = std::to_string(i);
        values.emplace_back("bool" + n, KvsType(g % 2 == 1));
        values.emplace_back("uint8_" + n, KvsType(static_cast<std::uint8_t>(g + i)));
        values.emplace_back("uint16_" + n, KvsType(static_cast<std::uint16_t>(g + i)));
        values.emplace_back("uint32_" + n, KvsType(static_cast<std::uint32_t>(g + i)));
        values.emplace_back("double" + n, KvsType(static_cast<double>(g) / 3.0 + i));
        values.emplace_back("text" + n, KvsType("generation " + std::to_string(g + i)));
    }
    std::vector<std::uint8_t> image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(g * 131 + i * 7);
    }
    values.emplace_back(kImageKey, KvsType(image.data(), image.size()));
    values.emplace_back(kGenerationKey, KvsType(g));
    return values;
}

void writeGeneration(int fd, std::uint64_t g)
{
    if (::write(fd, &g, sizeof g) != sizeof g) {
        ::_exit(3);
    }
}

// The child: saves generation after generation, reporting each one saved, until it is killed.
[[noreturn]] void saveGenerations(int reportFd)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    KeyValueStorage kvs(kName);
    std::uint64_t g = kvs.HasKey(kGenerationKey) ? kvs.GetValue(kGenerationKey).GetUInt64() : 0;
    writeGeneration(reportFd, g);
    for (int n = 0; n < 100000; ++n) {
        ++g;
        for (const auto& [key, value] : generationValues(g)) {
            kvs.SetValue(key, value);
        }
        kvs.SyncToStorage();
        writeGeneration(reportFd, g);
    }
    ::_exit(2);
}

// The last generation the child reported, reading until it has gone; nothing when it reported none.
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
std::uint64_t storedGeneration(const KeyValueStorage& kvs)
{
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

using KillDuringSave = ara::per::test::StorageFolderTest;

TEST_F(KillDuringSave, StorageAlwaysHoldsTheLastOrThePreviousGeneration)
{
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> life(0, kLongestLife.count());
    std::uint64_t previous = 0;
    int killsDuringWrite = 0;
    // Kept open across each fork, so that the child shares the values instead of reading the file.
    auto open = std::make_unique<KeyValueStorage>(kName);
    for (int kill = 0; kill < kKills && !HasFailure(); ++kill) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            saveGenerations(fds[1]);
        }
        ::close(fds[1]);
        std::uint64_t start = 0;
        ASSERT_EQ(::read(fds[0], &start, sizeof start), static_cast<ssize_t>(sizeof start));
        ASSERT_EQ(start, previous);
        std::this_thread::sleep_for(std::chrono::microseconds(life(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with " << status;
        const std::uint64_t last = lastReported(fds[0]).value_or(start);
        ::close(fds[0]);
        killsDuringWrite += exists(kName + ".json.tmp") ? 1 : 0;

        open.reset();
        open = std::make_unique<KeyValueStorage>(kName);
        const std::uint64_t stored = storedGeneration(*open);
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
