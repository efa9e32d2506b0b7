/*
 * Tests that a Strand runs its tasks singly and in posting order on a shared pool, that separate
 * strands do not hold each other up, and how stopping and exceptions behave. The fixture starts a
 * runtime with two workers and hands its pool 0 to the strands, so tasks really could overlap if a
 * strand allowed it. Tests post tasks, wait with idle() and then look at what the tasks left in
 * local variables.
 */
#include "binding_fixture.h"

#include "vo/com/strand.h"

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace binding_test {
namespace {

using vo::com::Strand;

class StrandTest : public Binding_fixture {
protected:
    void SetUp() override
    {
        start_with_workers(2);
        pool = runtime->get_thread_pool_factory()->get(0);
    }
    std::shared_ptr<vo::com::static_thread_pool> pool;
};

TEST_F(StrandTest, TasksRunOneAtATimeInPostingOrder)
{
    Strand strand(pool);
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    for (int i = 0; i < 200; ++i) {
        strand.post([&, i] {
            // Counts the tasks now inside: any value but 0 on entry means that another one has not
            // left yet.
            if (inside.fetch_add(1) != 0) {
                ++overlaps;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
            }
            inside.fetch_sub(1);
        });
    }
    idle();
    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

TEST_F(StrandTest, TwoStrandsRunInParallel)
{
    Strand a(pool);
    Strand b(pool);
    std::promise<void> aInside;
    std::promise<void> bInside;
    auto bSeen = bInside.get_future().share();
    auto aSeen = aInside.get_future().share();
    std::atomic<bool> together{true};
    a.post([&] {
        aInside.set_value();
        // Each task waits for the other's signal, so both must be inside at once. The limit of ten
        // seconds turns a failure into a false flag, not a hang.
        together = together && bSeen.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
    b.post([&] {
        bInside.set_value();
        together = together && aSeen.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
    idle();
    EXPECT_TRUE(together.load());
}

TEST_F(StrandTest, StopDropsQueuedTasksAndWaitsForTheRunningOne)
{
    auto strand = std::make_shared<Strand>(pool);
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> finished{false};
    std::atomic<bool> queuedRan{false};
    strand->post([&] {
        entered.set_value();
        released.wait();
        finished = true;
    });
    strand->post([&] { queuedRan = true; });
    // The first task must be running before stop is called; otherwise it could be dropped as a
    // queued one and never reach its wait.
    entered.get_future().wait();
    auto stopper = std::async(std::launch::async, [&] { strand->stop(); });
    // The timeout is the wanted result: stop must still be blocked while the running task is held.
    EXPECT_EQ(stopper.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    stopper.get();
    EXPECT_TRUE(finished.load());
    // A task posted after the stop is dropped like the one that was queued before it.
    strand->post([&] { queuedRan = true; });
    idle();
    EXPECT_FALSE(queuedRan.load());
}

TEST_F(StrandTest, StopInsideItsOwnTaskReturnsAndTheStrandMayBeDestroyedThere)
{
    auto strand = std::make_shared<Strand>(pool);
    std::atomic<bool> after{false};
    std::atomic<bool> later{false};
    strand->post([&] {
        // Waiting for the running task here would be waiting for itself, so stop has to return at
        // once on the strand's own thread.
        strand->stop();
        EXPECT_TRUE(strand->running_in_this_thread());
        // Drops the last reference, so the strand is destroyed during its own task. The next line
        // still uses a capture, so the task must outlive the strand.
        strand.reset();
        after = true;
    });
    idle();
    EXPECT_TRUE(after.load());
    EXPECT_FALSE(later.load());
}

TEST_F(StrandTest, AnEscapingExceptionIsTracedAndTheStrandGoesOn)
{
    Strand strand(pool);
    std::atomic<int> ran{0};
    strand.post([] { throw std::runtime_error("boom"); });
    strand.post([&] { ++ran; });
    idle();
    // The exception ends its own task only; the task posted after it still runs.
    EXPECT_EQ(ran.load(), 1);
    const auto traces = incidents("Strand_task_exception");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("\"1_string\":\"boom\""), std::string::npos);
}

}  // namespace
}  // namespace binding_test
