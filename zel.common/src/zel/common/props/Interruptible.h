// Base of blocking waits that another thread can break through Thread::interrupt.
#pragma once

#include <atomic>

namespace zel::common::system {
class Thread;
}

namespace zel::common::props {

class Interruptible {
public:
    Interruptible() = default;
    virtual ~Interruptible() = default;
    Interruptible(const Interruptible&) = delete;
    Interruptible& operator=(const Interruptible&) = delete;

    /// Marks the wait interrupted, wakes it and clears its registration with the waiting thread.
    void interrupt();
    /// Throws InterruptedException (no message, no stack trace) once after an interrupt.
    void checkInterrupted();
    /// Registers this wait with the calling thread's Thread.
    void registerWithCurrentThread();
    /// Clears the calling thread's registration.
    void unregisterFromCurrentThread();

protected:
    /// Makes the blocked wait return.
    virtual void wakeUp() = 0;

private:
    std::atomic<bool> m_interrupted{false};
    std::atomic<system::Thread*> m_waiter{nullptr};
};

}  // namespace zel::common::props
