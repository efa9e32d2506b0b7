// Tests of the eventfd semaphore and the nestable semaphore.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/software/test/Waiting.h"
#include "zel/common/ipc/software/LinuxSemaphore.h"
#include "zel/common/ipc/software/SoftwareNestableSemaphore.h"

namespace zel::common::ipc::software {
namespace {

using testing::eventually;
using testing::kLongMs;

// Checks both semaphores from one thread and across threads. The first group covers the counting
// of units, waits ended by another thread and cancelled receives; the second covers nesting,
// refused releases, hand-over, timeouts and cancelled grants. Second threads matter in the
// nestable tests because ownership goes by the calling thread's arbiter. Atomic flags and joins
// put the steps of the threads in order.
TEST(LinuxSemaphoreTest, InitialUnitsAreTakenOneByOne)
{
    LinuxSemaphore semaphore(2);
    Request request;
    EXPECT_TRUE(semaphore.Receive(request, 0));
    EXPECT_EQ(request.state, RequestState::Done);
    EXPECT_TRUE(semaphore.Receive(request, 0));
    // Both initial units are gone, so a zero timeout fails at once and leaves the request idle,
    // ready for the Send below.
    EXPECT_FALSE(semaphore.Receive(request, 0));
    EXPECT_EQ(request.state, RequestState::Idle);
    EXPECT_TRUE(semaphore.Send(request, 0));
    EXPECT_EQ(request.state, RequestState::Done);
    EXPECT_FALSE(currentArbiter()->TakeCompleted(request));  // Send took its own completion
    EXPECT_TRUE(pollObject(&semaphore));
}

TEST(LinuxSemaphoreTest, ReleaseFromAnotherThreadEndsTheWait)
{
    LinuxSemaphore semaphore(0);
    // The release may come before or after the wait begins; in the first case the unit is simply
    // there to be taken.
    std::thread releaser([&] { signalObject(&semaphore); });
    EXPECT_TRUE(waitObjectFor(&semaphore, kLongMs));
    releaser.join();
}

TEST(LinuxSemaphoreTest, EachUnitGoesToOneWaiter)
{
    LinuxSemaphore semaphore(0);
    constexpr int kWaiters = 4;
    constexpr int kUnitsEach = 50;
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            for (int n = 0; n < kUnitsEach; ++n) {
                if (waitObjectFor(&semaphore, kLongMs)) {
                    ++taken;
                }
            }
        });
    }
    // 4 waiters taking 50 units each need exactly 200 releases, so a lost unit would leave one
    // wait to time out.
    for (int n = 0; n < kWaiters * kUnitsEach; ++n) {
        signalObject(&semaphore);
    }
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(taken.load(), kWaiters * kUnitsEach);
    // Together with the count above, this shows that no unit is left over.
    EXPECT_FALSE(pollObject(&semaphore));
}

TEST(LinuxSemaphoreTest, CancelStopsTheWatch)
{
    LinuxSemaphore semaphore(0);
    Request request;
    semaphore.ReceiveAsync(request);
    semaphore.Cancel(request);
    EXPECT_EQ(request.state, RequestState::Idle);
    // Released after the cancel, so the unit must still be there for the poll and not go to the
    // cancelled request.
    signalObject(&semaphore);
    EXPECT_TRUE(pollObject(&semaphore));
}

TEST(NestableSemaphoreTest, OwnerNestsAndNeedsAsManyReleases)
{
    SoftwareNestableSemaphore semaphore;
    ASSERT_TRUE(waitObject(&semaphore));
    ASSERT_TRUE(waitObject(&semaphore));
    EXPECT_EQ(semaphore.nesting(), 2);

    std::atomic<bool> acquired{false};
    // The checks hold whether this thread queues early or late, since the main thread keeps one
    // hold until its second release.
    std::thread other([&] {
        acquired = waitObjectFor(&semaphore, kLongMs);
        signalObject(&semaphore);
    });
    Request release;
    EXPECT_TRUE(semaphore.Send(release, 0));
    EXPECT_EQ(release.state, RequestState::Done);
    EXPECT_EQ(semaphore.nesting(), 1);
    // The first release only lowers the nesting from 2 to 1, so nothing can have been handed over
    // yet.
    EXPECT_FALSE(acquired.load());
    signalObject(&semaphore);
    other.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(semaphore.nesting(), 0);
}

TEST(NestableSemaphoreTest, ReleaseByANonOwnerFails)
{
    SoftwareNestableSemaphore semaphore;
    Request release;
    EXPECT_TRUE(semaphore.Send(release, kNoTimeout));
    EXPECT_EQ(release.state, RequestState::Failed);
    EXPECT_EQ(release.error, RequestError::NotOwner);
    ASSERT_TRUE(waitObject(&semaphore));
    std::thread([&] {
        Request foreign;
        semaphore.Send(foreign, kNoTimeout);
        EXPECT_EQ(foreign.error, RequestError::NotOwner);
    }).join();
    // The refused release of the other thread must not have used up the owner's hold.
    EXPECT_EQ(semaphore.nesting(), 1);
    signalObject(&semaphore);
}

TEST(NestableSemaphoreTest, HandOverTakesAllWaitersOfOneThread)
{
    SoftwareNestableSemaphore semaphore;
    ASSERT_TRUE(waitObject(&semaphore));
    Request first;
    Request second;
    std::atomic<int> queued{0};
    std::atomic<bool> bothDone{false};
    // Needs no atomic: it is read only after the join.
    std::int32_t nestingSeen = 0;
    std::thread other([&] {
        semaphore.ReceiveAsync(first);
        semaphore.ReceiveAsync(second);
        queued = 2;
        Arbiter& arbiter = *currentArbiter();
        bothDone = arbiter.WaitFor(first, kLongMs) && arbiter.WaitFor(second, kLongMs);
        nestingSeen = semaphore.nesting();
        signalObject(&semaphore);
        signalObject(&semaphore);
    });
    // Releasing before both acquires are queued could let the second succeed by plain nesting,
    // which would not test the hand-over.
    ASSERT_TRUE(eventually([&] { return queued.load() == 2; }));
    // This single release must finish both requests, giving the other thread a nesting of 2 that
    // it undoes with two releases.
    signalObject(&semaphore);
    other.join();
    EXPECT_TRUE(bothDone.load());
    EXPECT_EQ(nestingSeen, 2);
    EXPECT_EQ(semaphore.nesting(), 0);
}

TEST(NestableSemaphoreTest, TimedOutAcquireLeavesTheQueue)
{
    SoftwareNestableSemaphore semaphore;
    ASSERT_TRUE(waitObject(&semaphore));
    std::thread([&] {
        Request acquire;
        // The main thread holds the semaphore until after the join, so this acquire can only time
        // out.
        EXPECT_FALSE(semaphore.Receive(acquire, 10));
        EXPECT_EQ(acquire.state, RequestState::Idle);
    }).join();
    signalObject(&semaphore);
    EXPECT_EQ(semaphore.nesting(), 0);  // no waiter was left to take it over
}

TEST(NestableSemaphoreTest, CancelOfAGrantedAcquireGivesTheSemaphoreBack)
{
    SoftwareNestableSemaphore semaphore;
    // Granted at once, cancelled before it is taken: the semaphore is free again.
    Request acquire;
    // The semaphore is free, so the grant is immediate and raises the nesting to 1; the cancel has
    // to bring it back to 0.
    semaphore.ReceiveAsync(acquire);
    semaphore.Cancel(acquire);
    EXPECT_EQ(acquire.state, RequestState::Idle);
    EXPECT_EQ(semaphore.nesting(), 0);

    // Handed over by a release while its thread was about to cancel.
    ASSERT_TRUE(waitObject(&semaphore));
    std::atomic<bool> queued{false};
    std::atomic<bool> released{false};
    std::thread other([&] {
        Request pending;
        semaphore.ReceiveAsync(pending);
        queued = true;
        // Waits until the release has returned, so the cancel meets a request that was already
        // granted and not one still queued.
        ASSERT_TRUE(eventually([&] { return released.load(); }));
        semaphore.Cancel(pending);
        EXPECT_EQ(pending.state, RequestState::Idle);
    });
    ASSERT_TRUE(eventually([&] { return queued.load(); }));
    signalObject(&semaphore);
    released = true;
    other.join();
    EXPECT_EQ(semaphore.nesting(), 0);
    // A successful poll acquires the semaphore, hence the release that follows.
    EXPECT_TRUE(pollObject(&semaphore));  // free for this thread
    signalObject(&semaphore);

    // A cancelled release is not given back twice.
    ASSERT_TRUE(waitObject(&semaphore));
    ASSERT_TRUE(waitObject(&semaphore));
    Request release;
    // Lowers the nesting from 2 to 1. The finished release carries no delivery mark, so cancelling
    // it must not give up the remaining hold.
    semaphore.SendAsync(release);
    semaphore.Cancel(release);
    EXPECT_EQ(semaphore.nesting(), 1);
    signalObject(&semaphore);
}

}  // namespace
}  // namespace zel::common::ipc::software
