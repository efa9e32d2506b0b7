// The signals that steer the process, blocked in every thread and taken by one signal thread.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace pos_process {

/// The process signals: SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGHUP and SIGQUIT.
inline constexpr int kProcessSignals[] = {SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGHUP, SIGQUIT};

/// The process signals as the kernel's signal set (bit n - 1 for signal n), for an entry that
/// blocks them with a system call of its own before the C library runs.
constexpr std::uint64_t processSignalBits()
{
    std::uint64_t bits = 0;
    for (const int signal : kProcessSignals) {
        bits |= std::uint64_t{1} << (signal - 1);
    }
    return bits;
}

/// The process signals as a signal set.
sigset_t processSignals();

/// SIGINT, SIGTERM, SIGHUP and SIGQUIT: the signals that end the run.
bool endsTheProcess(int signal);

/// Blocks the process signals in the calling thread; threads started afterwards inherit it.
/// Called before any thread exists: `pos` blocks the same set before every initialiser runs (a
/// thread started there with the signals open would take a SIGTERM with its default action) and
/// calls this first thing in main.
void blockProcessSignals();

/// Ignores SIGPIPE: a write to a socket or pipe whose peer has gone fails with EPIPE instead of
/// ending the process.
void ignoreBrokenPipes() noexcept;

/// Blocks the process signals and ignores SIGPIPE without a word on failure: the first thing an
/// executable does, as an entry of its .preinit_array (it runs before every initialiser, those of
/// the libraries included). The loader's work before it still takes milliseconds, a signal then has
/// its default action: a supervisor starts pos with the process signals blocked (pos-start does).
void takeSignalsAtExec(int, char**, char**) noexcept;

/// Takes the process signals one at a time with sigwait and hands each to its action, in
/// ordinary thread context. The signals must be blocked in every thread (blockProcessSignals
/// before the first thread starts), or a signal may still reach a thread with its default action.
class SignalThread {
public:
    using Action = std::function<void(int signal)>;

    explicit SignalThread(Action action);
    /// Ends the thread after a running action; a signal taken while it ends is dropped.
    ~SignalThread();
    SignalThread(const SignalThread&) = delete;
    SignalThread& operator=(const SignalThread&) = delete;

    /// Signals taken so far, also those taken while stopping (for tests).
    unsigned taken() const;

private:
    void run();

    Action m_action;
    mutable std::mutex m_mutex;
    unsigned m_taken = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace pos_process
