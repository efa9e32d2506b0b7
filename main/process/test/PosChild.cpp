/*
 * Runs the pos executable as a forked child in a fresh temporary folder and watches it from
 * outside. The constructor makes the folder, so a test can put files there before it calls start.
 * After that the test polls the log and the state file, sends signals and reaps the child. Process
 * id and exit code tie these steps together: once the code is stored the child has been reaped,
 * and neither a later wait nor the destructor calls waitpid again.
 */
#include "PosChild.h"

#include "process/ProcessSignals.h"

#include "ara/exec/application_client.h"
#include "ara/per/key_value_storage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace process_testing {

namespace {

constexpr const char* kLogFile = "pos.log";
constexpr const char* kStateFile = "exec-states.txt";
constexpr auto kPollPeriod = 20ms;
/// Sanitizer reports end the child with a failure, as they end the test binaries.
constexpr const char* kAsanOptions =
    "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1";
constexpr const char* kUbsanOptions = "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1";
constexpr const char* kTsanOptions = "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1";

// A file that cannot be opened reads as empty text, so polling may begin before the child has made
// it.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The piece must not be empty,
// as the search moves on by its length.
std::size_t occurrences(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) {
        ++count;
    }
    return count;
}

// Tests the condition before the clock, so even a limit of 0 ms gives it one try.
template <typename Condition>
bool pollUntil(std::chrono::milliseconds limit, Condition&& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollPeriod);
    }
}

}  // namespace

PosChild::PosChild()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pos-process-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, which is why it gets the mutable
    // buffer and the folder name is read back from it.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make the folder of the child");
    }
    m_folder = pattern;
    std::filesystem::create_directory(storageFolder());
}

PosChild::~PosChild()
{
    // Only a child not yet reaped is killed. Waiting for it leaves no zombie and makes sure it
    // writes nothing more while the folder is removed.
    if (m_pid > 0 && !m_exitCode) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void PosChild::start(bool blocked, bool lostOutput)
{
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> environment = {
        std::string(ara::per::kStorageFolderVariable) + "=" + storageFolder().string(),
        std::string(ara::exec::kStateFileVariable) + "=" + (m_folder / kStateFile).string(),
        kAsanOptions,
        kUbsanOptions,
        kTsanOptions,
    };
    for (const auto& [name, value] : m_environment) {
        environment.push_back(name + "=" + value);
    }
    // These are pointers into the strings above, so that list must not change from here to the
    // exec. The child gets these variables alone and inherits none of the test's own.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::string executable = POS_EXECUTABLE;
    const std::string logPath = (m_folder / kLogFile).string();
    const std::string folder = m_folder.string();
    char* const argv[] = {const_cast<char*>("pos"), nullptr};
    // Without `blocked` the mask stays empty: blocking it changes nothing before the fork, and
    // setting it in the child opens every signal, whatever the test itself had blocked.
    sigset_t mask;
    sigemptyset(&mask);
    if (blocked) {
        mask = pos_process::processSignals();
    }
    int lost[2] = {-1, -1};
    if (lostOutput && ::pipe(lost) != 0) {
        throw std::runtime_error("cannot make the child's pipe");
    }

    // Blocked already in the fork, so that a signal sent as soon as the child exists waits too.
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &mask, &before);
    m_pid = ::fork();
    // Parent only, and also after a failed fork (-1), so the test's own mask is back before the
    // exception is thrown.
    if (m_pid != 0) {
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (m_pid < 0) {
        throw std::runtime_error("cannot start the child");
    }
    if (m_pid == 0) {
        // The log file is made even when the output goes to the pipe; it then stays empty. A
        // failure before the exec ends the child with 126, a failed exec with 127, and waitForExit
        // returns these like any exit code.
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log < 0 || ::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        const int output = lostOutput ? lost[1] : log;
        ::dup2(output, STDERR_FILENO);
        ::dup2(output, STDOUT_FILENO);
        // The child must drop its own copy of the read end: while one is open, the pipe still has
        // a reader and writes to it would not fail.
        if (lostOutput) {
            ::close(lost[0]);
            ::close(lost[1]);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
        ::execve(executable.c_str(), argv, envp.data());
        ::_exit(127);
    }
    if (lostOutput) {
        ::close(lost[0]);  // the reader goes before the child writes a line
        ::close(lost[1]);
    }
}

void PosChild::signal(int number) const
{
    if (m_pid > 0) {
        ::kill(m_pid, number);
    }
}

std::string PosChild::log() const { return readFile(m_folder / kLogFile); }

std::size_t PosChild::countInLog(const std::string& text) const { return occurrences(log(), text); }

bool PosChild::waitForLog(const std::string& text, std::size_t count, std::chrono::milliseconds limit) const
{
    return pollUntil(limit, [&] { return countInLog(text) >= count; });
}

bool PosChild::waitForState(const std::string& state, std::chrono::milliseconds limit) const
{
    // The line break is part of the search, so a state whose line is still being written does not
    // count yet.
    return pollUntil(limit, [&] { return occurrences(readFile(m_folder / kStateFile), state + "\n") > 0; });
}

// When the child has ended, this call also reaps it and stores its exit code for later calls.
bool PosChild::running() { return !waitForExit(0ms).has_value(); }

std::optional<int> PosChild::waitForExit(std::chrono::milliseconds limit)
{
    // A child already reaped gives its stored code at once; one never started gives nothing,
    // without waiting.
    if (m_exitCode || m_pid <= 0) {
        return m_exitCode;
    }
    pollUntil(limit, [&] {
        int status = 0;
        // With WNOHANG the call returns 0 while the child runs, which leads to another poll.
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
            return false;
        }
        // An exit with 104 gives 104; a death by SIGKILL, signal 9, gives 137.
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    });
    return m_exitCode;
}

}  // namespace process_testing
