// Tests of the software timer: the expiry arithmetic, and expiries, pending counts and destruction on the timer thread.
#include "zel/common/ipc/software/SoftwareTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ara/time/manual_time.h"
#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/software/test/Waiting.h"
#include "zel/common/ipc/software/SoftwareTimerThread.h"
#include "zel/common/ipc/software/TimerSchedule.h"

namespace zel::common::ipc::software {
namespace {

using testing::eventually;
using testing::kLongMs;
// This value marks a pass that has no expiry to wait for.
constexpr std::uint32_t kNone = TimerSchedule::kNoExpiry;

/// One pass of `schedule`: whether it expired and the time to its next expiry.
std::pair<bool, std::uint32_t> pass(TimerSchedule& schedule, std::uint32_t deltaMs)
{
    // A pass lowers this value when its own expiry is nearer. Starting from no expiry makes the
    // result that of this one schedule.
    std::uint32_t next = kNone;
    const bool expired = schedule.advance(deltaMs, next);
    return {expired, next};
}

TEST(TimerScheduleTest, PassesOfOneShotAndPeriodicTimers)
{
    // The time since the previous pass, and what this pass must report for it.
    struct Step {
        std::uint32_t deltaMs;
        bool expired;
        std::uint32_t nextMs;
    };
    struct Case {
        const char* what;
        std::int32_t mode;
        std::uint32_t periodMs;
        std::vector<Step> steps;
    };
    // With period 10 and 45 ms gone, the timer was due at 10 and is 35 ms late. It expires once in
    // this pass and once 1 ms later, then counts full periods from there. Less than one period
    // late, it keeps its phase: period 50 after 70 ms is 20 ms late and comes again in 30. For the
    // longest period the first answer is 0xFFFFFFFE, one less than the period, to stay distinct
    // from no expiry, while the countdown itself uses the full period: 0xFFFFFFFF - 0x7FFFFFFF =
    // 0x80000000.
    const Case cases[] = {
        {"the pass after arming counts nothing", TimerMode::OneShot, 100, {{500, false, 100}, {60, false, 40}}},
        {"one-shot fires once, then stays stopped", TimerMode::OneShot, 100,
         {{0, false, 100}, {100, true, kNone}, {100, false, kNone}}},
        {"period 0 is 1 ms", TimerMode::Periodic, 0, {{0, false, 1}, {1, true, 1}, {1, true, 1}}},
        {"periodic keeps its phase", TimerMode::Periodic, 50, {{0, false, 50}, {70, true, 30}, {30, true, 50}}},
        {"35 ms late on 10 ms: once now, once 1 ms later, then every 10 ms", TimerMode::Periodic, 10,
         {{0, false, 10}, {45, true, 1}, {1, true, 10}, {9, false, 1}, {1, true, 10}}},
        {"exactly one period late still drops the rest", TimerMode::Periodic, 10, {{0, false, 10}, {20, true, 1}}},
        {"stopped timers have no expiry", TimerMode::Stopped, 10, {{0, false, kNone}, {1000, false, kNone}}},
        {"the longest period neither overflows nor reads as no expiry", TimerMode::Periodic, 0xFFFFFFFFu,
         {{0, false, 0xFFFFFFFEu}, {0x7FFFFFFF, false, 0x80000000u}, {0x7FFFFFFF, false, 1},
          {0x7FFFFFFF, true, 0xFFFFFFFEu}}},
    };
    for (const Case& c : cases) {
        // The steps of a case share this schedule, as the outcome of a step depends on the ones
        // before it.
        TimerSchedule schedule;
        schedule.set(c.mode, c.periodMs);
        int index = 0;
        for (const Step& step : c.steps) {
            const auto [expired, next] = pass(schedule, step.deltaMs);
            EXPECT_EQ(expired, step.expired) << c.what << ", step " << index;
            EXPECT_EQ(next, step.nextMs) << c.what << ", step " << index;
            ++index;
        }
    }
}

TEST(TimerScheduleTest, NextIsTheNearestOfAllTimers)
{
    TimerSchedule near;
    TimerSchedule far;
    near.set(TimerMode::Periodic, 30);
    far.set(TimerMode::OneShot, 200);
    std::uint32_t next = kNone;
    near.advance(0, next);
    // The far timer goes second on purpose: its 200 ms must not replace the 30 ms that the near
    // timer has put into the shared value.
    far.advance(0, next);
    EXPECT_EQ(next, 30u);
}

/// A timer on the timer thread, under injected time. The time starts near the 31-bit wrap of
/// the millisecond tick, so the tests also pass across it.
class SoftwareTimerTest : public ::testing::Test {
protected:
    // The start lies 120 ms below the largest 31-bit value. A 50 ms timer armed here has its
    // expiries at 50 and 100 ms before the wrap and the one at 150 ms after it.
    static constexpr std::int64_t kStartMs = 0x7FFFFFFFLL - 120;

    // The injected time is in nanoseconds. It is declared before the timer, so it is in force when
    // the timer is created and outlasts the release in the destructor body. The cast gives the
    // tests access to the pending count and the restart flag.
    SoftwareTimerTest() : time(kStartMs * 1000000), timer(static_cast<SoftwareTimer*>(createSoftwareTimer())) {}
    ~SoftwareTimerTest() override { releaseObject(timer); }

    /// Arms the timer and waits until the timer thread has taken the start into account, so that
    /// time injected afterwards counts.
    void arm(std::uint32_t periodMs, bool periodic)
    {
        // Stopping first drops expiries left over from an earlier arming, so a test counts from
        // zero.
        stopTimer(timer);
        ASSERT_TRUE(startTimer(timer, periodMs, periodic));
        // The first pass after a start sets the full period and ignores the time that went by.
        // Time injected before that pass would be lost, and the expected counts would not be
        // reached.
        ASSERT_TRUE(eventually([&] { return !timer->restartPending(); }));
    }
    /// Advances the injected time and waits until the pending count reaches `expected`.
    void advanceTo(std::int64_t ms, std::int32_t expected)
    {
        // The expected value is the total of expiries not yet taken, not the number that this step
        // adds.
        time.advanceMilliseconds(ms);
        EXPECT_TRUE(eventually([&] { return timer->pendingExpiries() == expected; }))
            << "pending " << timer->pendingExpiries() << " instead of " << expected;
    }

    ara::time::testing::ManualTime time;
    SoftwareTimer* timer;
};

TEST_F(SoftwareTimerTest, OneShotFinishesOneWaitAndStops)
{
    arm(100, false);
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = waitObjectFor(timer, kLongMs); });
    time.advanceMilliseconds(99);
    // At 99 of 100 ms the timer has not expired, so there is nothing to take.
    EXPECT_FALSE(pollObject(timer));
    time.advanceMilliseconds(1);
    waiter.join();
    EXPECT_TRUE(woke.load());
    // The waiter has taken the single expiry and the timer has stopped, so another 500 ms add
    // nothing.
    advanceTo(500, 0);
    EXPECT_FALSE(waitObjectFor(timer, 20));
}

TEST_F(SoftwareTimerTest, PeriodicExpiriesWithoutReceiverArePending)
{
    arm(50, true);
    advanceTo(50, 1);
    advanceTo(50, 2);  // across the wrap of the tick
    advanceTo(50, 3);
    // This is 180 ms after arming, between the expiries at 150 and 200, so the count stays at 3.
    advanceTo(30, 3);
    // A successful poll takes one pending expiry, so three polls succeed and the fourth finds
    // none.
    EXPECT_TRUE(pollObject(timer));
    EXPECT_TRUE(pollObject(timer));
    EXPECT_TRUE(pollObject(timer));
    EXPECT_FALSE(pollObject(timer));
}

TEST_F(SoftwareTimerTest, LateThreadCatchesUpWithOneExtraExpiry)
{
    arm(10, true);
    // The pass comes at 35 ms, 25 ms after the first due time. It gives one expiry now and one at
    // 36 ms; the next is then due at 46 ms, which the last two steps reach from 45.
    advanceTo(35, 1);
    advanceTo(1, 2);
    advanceTo(9, 2);
    advanceTo(1, 3);
}

TEST_F(SoftwareTimerTest, StopDropsPendingButRearmingKeepsThem)
{
    arm(20, true);
    advanceTo(20, 1);
    advanceTo(20, 2);
    // This calls startTimer directly, because arm() would stop the timer first and drop the two
    // expiries that have to survive.
    ASSERT_TRUE(startTimer(timer, 500, true));
    EXPECT_EQ(timer->pendingExpiries(), 2);
    ASSERT_TRUE(stopTimer(timer));
    EXPECT_EQ(timer->pendingExpiries(), 0);
    arm(20, true);
    advanceTo(20, 1);
    // Signalling a timer is accepted, and it clears the pending count just as stopping does.
    ASSERT_TRUE(signalObject(timer));
    EXPECT_EQ(timer->pendingExpiries(), 0);
}

TEST_F(SoftwareTimerTest, WaitTimingOutLeavesTheTimer)
{
    arm(1000, false);
    Request request;
    // The receive is withdrawn when its time runs out. Left queued, it would swallow the expiry
    // that is counted below.
    EXPECT_FALSE(timer->Receive(request, 0));
    EXPECT_EQ(request.state, RequestState::Idle);
    advanceTo(1000, 1);  // the timed-out receive took nothing
}

TEST_F(SoftwareTimerTest, CancelAfterTheExpiryKeepsItPending)
{
    // Handed a pending expiry, then cancelled: the expiry is pending again.
    arm(50, true);
    advanceTo(50, 1);
    Request request;
    // An expiry is already pending, so the receive takes it at once and the count falls to 0
    // before anyone waits for the request.
    timer->ReceiveAsync(request);
    EXPECT_EQ(timer->pendingExpiries(), 0);
    timer->Cancel(request);
    EXPECT_EQ(request.state, RequestState::Idle);
    EXPECT_EQ(timer->pendingExpiries(), 1);

    // Finished by the timer thread, cancelled before it was taken out.
    arm(50, false);
    EXPECT_EQ(timer->pendingExpiries(), 0);
    timer->ReceiveAsync(request);
    time.advanceMilliseconds(50);
    Arbiter& arbiter = *currentArbiter();
    // Waiting makes sure that the timer thread has finished the request. It also takes the request
    // out of the arbiter, so the next line has to put it back to get a completion nobody has
    // collected.
    ASSERT_TRUE(arbiter.WaitFor(request, kLongMs));
    arbiter.CompleteLocal(request);  // back in the queue, as if not yet taken
    // The cancel must both remove the completion from the arbiter and give the expiry back to the
    // timer.
    timer->Cancel(request);
    EXPECT_EQ(request.state, RequestState::Idle);
    EXPECT_EQ(timer->pendingExpiries(), 1);
    // Taking the expiry leaves the count at 0 for the last part; the one-shot timer adds no more.
    EXPECT_TRUE(pollObject(timer));

    // A cancelled wait that got nothing adds nothing.
    timer->ReceiveAsync(request);
    timer->Cancel(request);
    EXPECT_EQ(timer->pendingExpiries(), 0);
}

TEST_F(SoftwareTimerTest, DestroyingTheTimerEndsAPendingWait)
{
    std::atomic<bool> waiting{false};
    Request request;
    bool finished = false;
    std::thread waiter([&] {
        timer->ReceiveAsync(request);
        // The flag follows the receive, so the timer is destroyed while a request is queued on it.
        waiting = true;
        finished = currentArbiter()->WaitFor(request, kLongMs);
    });
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));
    releaseObject(timer);
    // The fixture destructor releases this pointer again, so it must be null by then.
    timer = nullptr;
    waiter.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(request.state, RequestState::Failed);
    EXPECT_EQ(request.error, RequestError::Closed);
}

TEST(SoftwareTimerRealTime, PeriodicTimerWakesEveryWait)
{
    // No time is injected here, so the timer runs on the real clock.
    Object* timer = createSoftwareTimer();
    ASSERT_TRUE(startTimer(timer, 5, true));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(waitObjectFor(timer, kLongMs));
    }
    stopTimer(timer);
    releaseObject(timer);
}

TEST(SoftwareTimerRealTime, TimersShareOneNamedThread)
{
    Object* first = createSoftwareTimer();
    Object* second = createSoftwareTimer();
    SoftwareTimerThread& thread = SoftwareTimerThread::instance();
    EXPECT_EQ(thread.getName(), SoftwareTimerThread::kThreadName);
    EXPECT_TRUE(thread.isRunning());
    ASSERT_TRUE(startTimer(first, 1, false));
    ASSERT_TRUE(startTimer(second, 2, false));
    // The later timer is awaited first. The expiry of the first one stays pending meanwhile, so
    // the second wait succeeds too.
    EXPECT_TRUE(waitObjectFor(second, kLongMs));
    EXPECT_TRUE(waitObjectFor(first, kLongMs));
    releaseObject(first);
    releaseObject(second);
}

}  // namespace
}  // namespace zel::common::ipc::software
