/*
 * Checks that an interrupt ends a blocked wait, that it is reported once, and that a thread holds
 * one registered wait at a time. InterruptibleWait supplies a real wait on a mutex, a condition
 * and a flag; Waiter runs it on a second thread. Two semaphores order the threads: go holds the
 * waiter back until the test lets it register, and registered tells the test that it has. That
 * order decides whether an interrupt meets a registered wait or has to be kept until registration.
 */
#include <gtest/gtest.h>

#include <string>

#include "zel/common/errors/IllegalStateException.h"
#include "zel/common/errors/InterruptedException.h"
#include "zel/common/props/Interruptible.h"
#include "zel/common/system/Condition.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/Semaphore.h"
#include "zel/common/system/Thread.h"

namespace zel::common::props {
namespace {

using system::Condition;
using system::Mutex;
using system::MutexGuard;
using system::Runnable;
using system::Semaphore;
using system::Thread;

/// A wait on a condition that an interrupt ends.
class InterruptibleWait : public Interruptible {
public:
    /// Waits until an interrupt wakes it.
    void wait()
    {
        MutexGuard guard(m_mutex);
        // The loop sends a wake-up without an interrupt back to waiting, and skips the wait when
        // the interrupt came first.
        while (!m_woken) {
            m_condition.wait(m_mutex);
        }
        m_woken = false;
    }

protected:
    void wakeUp() override
    {
        MutexGuard guard(m_mutex);
        // Set under the mutex before the broadcast, so that a waiter between its test and its
        // sleep cannot miss it.
        m_woken = true;
        m_condition.broadcast();
    }

private:
    Mutex m_mutex;
    Condition m_condition;
    bool m_woken = false;
};

TEST(Interruptible, CheckThrowsOnceAfterInterrupt)
{
    InterruptibleWait wait;
    wait.checkInterrupted();
    wait.registerWithCurrentThread();
    wait.interrupt();
    try {
        wait.checkInterrupted();
        FAIL() << "no InterruptedException";
    } catch (const errors::InterruptedException& e) {
        EXPECT_EQ(std::string(e.what()), "\nno stacktrace\n");
    }
    wait.checkInterrupted();
    wait.unregisterFromCurrentThread();
}

TEST(Interruptible, SecondRegistrationIsRefused)
{
    InterruptibleWait first;
    InterruptibleWait second;
    first.registerWithCurrentThread();
    EXPECT_THROW(second.registerWithCurrentThread(), errors::IllegalStateException);
    // Frees the thread's single slot; without this the next registration would throw as well.
    first.unregisterFromCurrentThread();
    second.registerWithCurrentThread();
    second.unregisterFromCurrentThread();
}

/// A thread body that registers a wait, blocks in it and reports whether it was interrupted.
class Waiter : public Runnable {
public:
    void run() override
    {
        go.wait();
        wait.registerWithCurrentThread();
        registered.post();
        wait.wait();
        try {
            wait.checkInterrupted();
        } catch (const errors::InterruptedException&) {
            interrupted = true;
        }
        // The interrupt cleared this thread's registration, so a new one succeeds.
        try {
            InterruptibleWait next;
            next.registerWithCurrentThread();
            next.unregisterFromCurrentThread();
            registeredAgain = true;
        } catch (const errors::IllegalStateException&) {
        }
    }

    Semaphore go{0};
    Semaphore registered{0};
    InterruptibleWait wait;
    bool interrupted = false;
    bool registeredAgain = false;
};

TEST(Interruptible, InterruptFromAnotherThreadEndsTheWaitAndItsRegistration)
{
    Waiter waiter;
    Thread thread("Waiter", &waiter);
    thread.start();
    waiter.go.post();
    // Waits for the registration, so that the interrupt reaches the wait itself and is not kept as
    // pending.
    waiter.registered.wait();
    thread.interrupt();
    thread.join();
    EXPECT_TRUE(waiter.interrupted);
    EXPECT_TRUE(waiter.registeredAgain);

    // The interrupting thread's own registration was left alone.
    InterruptibleWait mine;
    InterruptibleWait other;
    mine.registerWithCurrentThread();
    EXPECT_THROW(other.registerWithCurrentThread(), errors::IllegalStateException);
    mine.unregisterFromCurrentThread();
}

TEST(Interruptible, EarlyInterruptIsDeliveredAtRegistration)
{
    Waiter waiter;
    Thread thread("EarlyWaiter", &waiter);
    thread.start();
    thread.interrupt();  // nothing registered yet
    // Released after the interrupt, so registration finds it pending; wait() then returns at once
    // because m_woken is already set.
    waiter.go.post();
    thread.join();
    EXPECT_TRUE(waiter.interrupted);
    EXPECT_TRUE(waiter.registeredAgain);
}

}  // namespace
}  // namespace zel::common::props
