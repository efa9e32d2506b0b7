// The signal thread and the application holder: signals reach the held object on the signal
// thread, nothing while the holder is empty, and clearing waits for a running action.
#include "process/ProcessSignals.h"
#include "process/SharedHolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

/// Records the signals it was given, and the thread that destroyed it.
struct Target {
    std::vector<int> signals;
    std::thread::id* destroyedOn = nullptr;
    ~Target()
    {
        if (destroyedOn != nullptr) {
            *destroyedOn = std::this_thread::get_id();
        }
    }
};

template <typename Condition>
bool eventually(Condition&& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class SignalsTest : public ::testing::Test {
protected:
    SignalsTest() { pos_process::blockProcessSignals(); }

    pos_process::SharedHolder<Target> holder;
    std::function<void(Target&, int)> action = [](Target& t, int signal) { t.signals.push_back(signal); };
};

TEST_F(SignalsTest, SignalsReachOnlyAHeldObject)
{
    // Counted once the action is over: the thread counts a signal as taken before its action runs,
    // so waiting on that would let the holder change while the action is still under way.
    std::atomic<unsigned> handled{0};
    pos_process::SignalThread signals([this, &handled](int n) {
        holder.withObject([&](Target& t) { action(t, n); });
        ++handled;
    });
    ::kill(::getpid(), SIGUSR1);
    ASSERT_TRUE(eventually([&] { return handled == 1; }));

    auto target = std::make_shared<Target>();
    holder.set(target);
    ::kill(::getpid(), SIGUSR2);
    ASSERT_TRUE(eventually([&] { return handled == 2; }));
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(eventually([&] { return handled == 3; }));
    holder.clear();
    ::kill(::getpid(), SIGINT);
    ASSERT_TRUE(eventually([&] { return handled == 4; }));
    EXPECT_EQ(target->signals, (std::vector<int>{SIGUSR2, SIGTERM}));
}

TEST_F(SignalsTest, ClearingWaitsForARunningActionAndEndsTheObjectOnItsOwnThread)
{
    std::thread::id destroyedOn;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    action = [&](Target& t, int signal) {
        t.signals.push_back(signal);
        entered.set_value();
        released.wait();
    };
    {
        auto target = std::make_shared<Target>();
        target->destroyedOn = &destroyedOn;
        holder.set(std::move(target));
    }
    pos_process::SignalThread signals([this](int n) { holder.withObject([&](Target& t) { action(t, n); }); });
    ::kill(::getpid(), SIGUSR1);
    entered.get_future().wait();

    std::atomic<bool> cleared{false};
    std::thread clearing([&] {
        holder.clear();
        cleared = true;
    });
    // The holder is empty at once, but the object lives until the action ends.
    ASSERT_TRUE(eventually([&] { return holder.empty(); }));
    EXPECT_FALSE(cleared.load());
    EXPECT_EQ(destroyedOn, std::thread::id());
    const std::thread::id clearingThread = clearing.get_id();
    release.set_value();
    clearing.join();
    EXPECT_TRUE(cleared.load());
    EXPECT_EQ(destroyedOn, clearingThread);
}

TEST_F(SignalsTest, TheThreadEndsWithoutASignal)
{
    const auto start = std::chrono::steady_clock::now();
    { pos_process::SignalThread signals([](int) {}); }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
