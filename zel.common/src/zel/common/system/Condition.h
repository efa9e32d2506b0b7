// Condition variable whose timed waits run on the monotonic clock.
#pragma once

#include <pthread.h>
#include <time.h>

#include <cstdint>

#include "zel/common/props/Uncopyable.h"
#include "zel/common/system/Mutex.h"

namespace zel::common::system {

class Condition : private props::Uncopyable {
public:
    /// Failures throw SystemException "<call> failed: <error text>".
    Condition();
    /// A failure to destroy ends the process (fatal report).
    ~Condition();

    /// Waits until signalled; the caller holds held.
    void wait(Mutex& held);
    /// Waits at most ms milliseconds; false on timeout, true when woken.
    bool timedWait(Mutex& held, std::uint32_t ms);
    /// Waits until the monotonic clock reaches deadline; false on timeout, true when woken.
    bool waitUntil(Mutex& held, const timespec& deadline);
    void signal();
    void broadcast();

    /// The monotonic time ms milliseconds after now.
    static timespec deadlineAfter(const timespec& now, std::uint32_t ms) noexcept;
    /// The monotonic time ms milliseconds from the current instant.
    static timespec deadlineFromNow(std::uint32_t ms);

private:
    pthread_cond_t m_cond;
};

}  // namespace zel::common::system
