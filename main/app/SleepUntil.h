// Sleeping until a moment of the process time, ended early by the run's stop; tests replace the
// sleep to drive the cycles on a manual clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

/// What ends the sleeps of a run at once: requested when the run is to end, so that a sleep of
/// the process time, however long a slow time base makes it, never holds up the shutdown.
class SleepStop {
public:
    /// Ends the sleeps in progress; later ones return at once.
    void request();
    bool requested() const;
    /// Waits `span` of real time, or less once the stop is requested.
    void waitFor(std::chrono::microseconds span);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
};

/// Sleeps until `timeUs` of the process time when it lies in the future, resuming after signals;
/// returns early once `stop` is requested.
void sleepUntil(std::int64_t timeUs, SleepStop& stop);
/// Sleeps `milliseconds` of the process time, resuming after signals; returns early once `stop` is
/// requested.
void sleepFor(std::uint32_t milliseconds, SleepStop& stop);

/// Replaces both sleeps; an empty function restores them. Set only while no thread sleeps.
void setSleepHook(std::function<void(std::int64_t targetUs)> hook);
