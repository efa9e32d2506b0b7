// The framework's counting semaphore with blocking, non-blocking and timed waits.
#pragma once

#include "zel/common/system/Semaphore.h"

#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

class VeskSemaphore {
public:
    /// Arguments of wait.
    static constexpr Sint32 kNoWait = 0;
    static constexpr Sint32 kWait = 1;

    explicit VeskSemaphore(Sint32 initialCount = 0) : m_semaphore(initialCount) {}
    VeskSemaphore(const VeskSemaphore&) = delete;
    VeskSemaphore& operator=(const VeskSemaphore&) = delete;

    /// kWait: blocks until the count is positive and takes one, true. kNoWait: takes one when the
    /// count is positive and says whether it did. Any other value: true at once, count untouched.
    bool wait(Sint32 blocking);
    /// Waits at most ms milliseconds (monotonic clock; a negative time does not wait): true when
    /// it took one, false on time-out.
    bool timedWait(Sint32 ms);
    /// Adds one and wakes the waiters.
    void post();

private:
    zel::common::system::Semaphore m_semaphore;
};

}  // namespace veskcore
