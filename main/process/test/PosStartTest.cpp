// pos-start: the program it starts runs with the process signals blocked and SIGPIPE ignored, in
// its place.
#include "process/ProcessSignals.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

/// Runs `pos-start program arguments...` from a parent with no signal blocked and SIGPIPE at its
/// default; its standard output in `output`. Returns the exit code (128 + the signal of a death by
/// one).
int runStarted(std::vector<std::string> arguments, const std::filesystem::path& output)
{
    arguments.insert(arguments.begin(), POS_START_EXECUTABLE);
    std::vector<char*> argv;
    for (std::string& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipe);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// The mask of a "Sig...:" line of /proc/<pid>/status as the program printed it.
unsigned long long maskOf(const std::string& status, const std::string& name)
{
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::strtoull(line.c_str() + name.size() + 1, nullptr, 16);
        }
    }
    ADD_FAILURE() << name << " missing in " << status;
    return 0;
}

bool has(unsigned long long mask, int signal) { return (mask >> (signal - 1)) & 1u; }

class PosStart : public ::testing::Test {
protected:
    ~PosStart() override { std::filesystem::remove(output); }
    const std::filesystem::path output =
        std::filesystem::path(::testing::TempDir()) / ("pos-start-" + std::to_string(::getpid()) + ".txt");
};

TEST_F(PosStart, TheProgramRunsWithTheProcessSignalsBlockedAndBrokenPipesIgnored)
{
    ASSERT_EQ(runStarted({"cat", "/proc/self/status"}, output), 0);
    std::ifstream in(output);
    const std::string status((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const unsigned long long blocked = maskOf(status, "SigBlk");
    const unsigned long long ignored = maskOf(status, "SigIgn");
    const sigset_t set = pos_process::processSignals();
    for (int signal = 1; signal < 32; ++signal) {
        EXPECT_EQ(has(blocked, signal), sigismember(&set, signal) == 1) << "signal " << signal << ": " << status;
    }
    EXPECT_TRUE(has(ignored, SIGPIPE)) << status;
}

// pos-start's own start runs no loader before it blocks the signals: a static executable, without
// a program interpreter (a dynamic one left a SIGTERM tens of milliseconds to end it by the
// default action).
TEST_F(PosStart, RunsNoLoaderBeforeItBlocksTheSignals)
{
    std::ifstream in(POS_START_EXECUTABLE, std::ios::binary);
    Elf64_Ehdr header{};
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    ASSERT_TRUE(in);
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
    ASSERT_GT(header.e_phnum, 0);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr program{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + static_cast<std::uint64_t>(i) * header.e_phentsize));
        in.read(reinterpret_cast<char*>(&program), sizeof program);
        ASSERT_TRUE(in);
        EXPECT_NE(program.p_type, static_cast<std::uint32_t>(PT_INTERP)) << "a program interpreter (loader) is named";
    }
}

TEST_F(PosStart, TheProgramTakesItsPlaceAndAnUnknownOneIsNamed)
{
    EXPECT_EQ(runStarted({"sh", "-c", "exit 7"}, output), 7);
    EXPECT_EQ(runStarted({"/nonexistent/program"}, output), 127);
    EXPECT_EQ(runStarted({}, output), 2);
}

}  // namespace
