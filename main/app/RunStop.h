// The stop of a run: the flag both worker threads read, the end of the pose-graph thread's sleeps
// and the map-data thread's wake-up with its mutex, so that no thread can miss the stop.
#pragma once

#include "app/SleepUntil.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class RunStop {
public:
    /// Sets the flag under the wake-up mutex, wakes the map-data thread once and ends the sleeps.
    void request();
    bool requested() const { return m_requested; }
    /// What ends the pose-graph thread's sleeps with the stop.
    SleepStop& sleeps() { return m_sleeps; }

    /// Runs `push` under the wake-up mutex and wakes the map-data thread: a thread about to wait
    /// cannot miss what it pushed.
    template <typename Push>
    void publish(Push&& push)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        push();
        m_wakeUp.notify_one();
    }
    /// Waits until `ready` holds or the stop is requested; `ready` runs under the wake-up mutex.
    template <typename Ready>
    void awaitMapData(Ready&& ready)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_wakeUp.wait(guard, [&] { return ready() || m_requested; });
    }

private:
    std::atomic<bool> m_requested{false};
    SleepStop m_sleeps;
    std::condition_variable m_wakeUp;
    std::mutex m_mutex;
};
