// A start/stop stopwatch on the millisecond tick; ages are taken across a wrap of the tick.
#pragma once

#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

/// Not locked: each stopwatch is used under the lock of the object that owns it.
class VeskStopWatch {
public:
    VeskStopWatch() = default;
    VeskStopWatch(const VeskStopWatch&) = default;
    VeskStopWatch& operator=(const VeskStopWatch&) = default;
    virtual ~VeskStopWatch() = default;

    void start();
    void stop();
    /// Milliseconds and whole seconds from the start to now.
    Sint64 getElapsedMilliseconds() const;
    Sint64 getElapsedSeconds() const;
    /// Milliseconds and whole seconds from the start to the stop.
    Sint64 getStoppedMilliseconds() const;
    Sint64 getStoppedSeconds() const;
    bool isRunning() const;

private:
    bool m_running = false;
    Sint64 m_startTime = 0;
    Sint64 m_stopTime = 0;
};

}  // namespace veskcore
