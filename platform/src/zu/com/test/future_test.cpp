/*
 * Exercises the hand-over between promise and future across threads, and the optional's error on
 * an absent value. Results are set both before and after a reader or continuation is attached, so
 * both paths through the shared state run. Setter threads are joined before their promise leaves
 * scope.
 */
#include "zu/com/future.h"
#include "zu/com/optional.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

TEST(FutureTest, GetReturnsTheValueOrThrowsTheStoredException)
{
    zu::com::Promise<int> promise;
    auto future = promise.get_future();
    EXPECT_FALSE(future.is_ready());
    std::thread setter([&] { promise.set_value(42); });
    // Passes in either order: get() blocks until the setter has stored 42, or finds it there.
    EXPECT_EQ(future.get(), 42);
    setter.join();

    zu::com::Promise<void> failing;
    auto failed = failing.get_future();
    failing.set_exception(std::make_exception_ptr(std::runtime_error("no")));
    EXPECT_THROW(failed.get(), std::runtime_error);
    // The stored exception already satisfied the promise, and taking it out does not make it
    // settable again.
    EXPECT_THROW(failing.set_value(), std::logic_error);
}

TEST(FutureTest, ThenRunsAtOnceWhenReadyElseOnTheCompletingThread)
{
    std::thread::id ranOn;
    auto ready = zu::com::make_ready_future(2).then([&](zu::com::Future<int> f) {
        ranOn = std::this_thread::get_id();
        return f.get() * 3;
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(ready.get(), 6);

    zu::com::Promise<int> promise;
    auto chained = promise.get_future().then([&](zu::com::Future<int> f) {
        ranOn = std::this_thread::get_id();
        // Rethrows out_of_range inside the continuation; then() catches it and stores it for
        // chained.
        f.get();
    });
    std::thread::id setterId;
    std::thread setter([&] {
        setterId = std::this_thread::get_id();
        promise.set_exception(std::make_exception_ptr(std::out_of_range("x")));
    });
    // set_exception() runs the continuation before it returns, so after the join both thread ids
    // are written and can be read without a lock.
    setter.join();
    EXPECT_EQ(ranOn, setterId);
    EXPECT_THROW(chained.get(), std::out_of_range);
}

TEST(OptionalTest, ValueOfAnAbsentMemberThrowsTheBindingError)
{
    zu::com::optional<int> member;
    EXPECT_THROW(member.value(), zu::com::bad_optional_access);
    EXPECT_THROW(member.value(), std::bad_optional_access);
    member = 5;
    EXPECT_EQ(member.value(), 5);
    EXPECT_TRUE(member == 5);
    const zu::com::optional<int> copy = member;
    EXPECT_EQ(*copy, 5);
}

}  // namespace
