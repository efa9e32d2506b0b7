// Test support: the pos executable run as a child in a temporary folder of its own (working
// folder, storage, state file), its standard error in "pos.log", which the test polls.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace process_testing {

using namespace std::chrono_literals;

/// Limits of the waits: generous, as the child runs under sanitizers on a loaded machine.
inline constexpr std::chrono::milliseconds kWaitLimit = 20s;

class PosChild {
public:
    /// Makes the folder; the child starts with start().
    PosChild();
    /// Kills a child still running and removes the folder.
    ~PosChild();
    PosChild(const PosChild&) = delete;
    PosChild& operator=(const PosChild&) = delete;

    /// Environment variables of the child beside the folder's own settings.
    void setEnvironment(const std::string& name, const std::string& value) { m_environment[name] = value; }
    /// The storage folder (the child's POS_PER_DIR).
    std::filesystem::path storageFolder() const { return m_folder / "per"; }
    const std::filesystem::path& folder() const { return m_folder; }

    /// Starts the child as a supervisor would: no signal blocked and SIGPIPE at its default, or
    /// with `blocked` the process signals blocked from the exec on. `lostOutput`: its standard
    /// output and error go to a pipe whose reader has gone (the log then stays empty).
    void start(bool blocked = false, bool lostOutput = false);
    void signal(int number) const;

    /// The whole log so far.
    std::string log() const;
    /// Waits until the log holds `text` `count` times; false after the limit.
    bool waitForLog(const std::string& text, std::size_t count = 1,
                    std::chrono::milliseconds limit = kWaitLimit) const;
    std::size_t countInLog(const std::string& text) const;
    /// Waits until the execution-management state file has `state` as a line.
    bool waitForState(const std::string& state, std::chrono::milliseconds limit = kWaitLimit) const;
    /// The exit code once the child has ended, nothing after the limit; a child ended by a
    /// signal gives 128 + its number.
    std::optional<int> waitForExit(std::chrono::milliseconds limit = kWaitLimit);
    bool running();

private:
    std::filesystem::path m_folder;
    std::map<std::string, std::string> m_environment;
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
};

}  // namespace process_testing
