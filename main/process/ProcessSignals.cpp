/*
 * Blocks a set of signals and takes them one at a time on a separate thread, so the action runs as
 * ordinary code and not inside a signal handler. Blocking has to come before other threads start,
 * because a new thread inherits its creator's mask and sigwait needs the signals blocked.
 */
#include "process/ProcessSignals.h"

#include <pthread.h>

#include <csignal>
#include <system_error>

namespace pos_process {

namespace {

/// The signals that end the process (the others request a component state).
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
/// The signal that wakes the thread for its end.
constexpr int kWakeSignal = SIGUSR2;

}  // namespace

sigset_t processSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kProcessSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

bool endsTheProcess(int signal)
{
    for (const int end : kEndSignals) {
        if (end == signal) {
            return true;
        }
    }
    return false;
}

void blockProcessSignals()
{
    const sigset_t set = processSignals();
    const int result = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (result != 0) {
        throw std::system_error(result, std::generic_category(), "cannot block the process signals");
    }
}

void ignoreBrokenPipes() noexcept { (void)std::signal(SIGPIPE, SIG_IGN); }

void takeSignalsAtExec(int, char**, char**) noexcept
{
    const sigset_t set = processSignals();
    (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ignoreBrokenPipes();
}

SignalThread::SignalThread(Action action) : m_action(std::move(action)), m_thread([this] { run(); }) {}

SignalThread::~SignalThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is set before the wake signal is sent. The other way round, run could take the
        // signal, see no stop and wait again, and join would never return.
        m_stopping = true;
    }
    pthread_kill(m_thread.native_handle(), kWakeSignal);
    m_thread.join();
}

unsigned SignalThread::taken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken;
}

void SignalThread::run()
{
    const sigset_t set = processSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) {
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_taken;
            // A signal taken after stopping began is still counted, but not handed to the action.
            if (m_stopping) {
                return;
            }
        }
        m_action(signal);
    }
}

}  // namespace pos_process
