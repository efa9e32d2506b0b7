/*
 * Delivers an interrupt request to a thread waiting on this object. The waiter registers itself,
 * interrupt() raises the flag and wakes it, and checkInterrupted() turns the flag into an
 * exception.
 */
#include "zel/common/props/Interruptible.h"

#include "zel/common/errors/InterruptedException.h"
#include "zel/common/system/Thread.h"

namespace zel::common::props {

void Interruptible::interrupt()
{
    // The flag is set before the wake-up, so a woken thread that checks finds it.
    m_interrupted.store(true);
    wakeUp();
    // The registration to clear is the waiting thread's, not the one of the interrupting thread.
    system::Thread* waiter = m_waiter.exchange(nullptr);
    if (waiter != nullptr) {
        waiter->unregisterInterruptible(*this);
    }
}

void Interruptible::checkInterrupted()
{
    // Reading and clearing are one atomic step, so one request throws only once.
    if (m_interrupted.exchange(false)) {
        throw errors::InterruptedException("", nullptr, true);
    }
}

void Interruptible::registerWithCurrentThread()
{
    system::Thread* current = system::Thread::getCurrentThread();
    system::Thread* previous = m_waiter.exchange(current);
    try {
        current->registerInterruptible(*this);
    } catch (...) {
        m_waiter.store(previous);
        throw;
    }
}

void Interruptible::unregisterFromCurrentThread()
{
    m_waiter.store(nullptr);
    system::Thread::getCurrentThread()->unregisterInterruptible();
}

}  // namespace zel::common::props
