/*
 * Checks that OnceInit runs its creation step until it has succeeded once and skips it from then
 * on, for a Runnable as well as for a function that yields an instance, with one thread and with
 * several at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "zel/common/system/OnceInit.h"

namespace zel::common::system {
namespace {

class CountingCreator : public Runnable {
public:
    void run() override
    {
        // Counted before the throw, so failed attempts show up in calls too.
        ++calls;
        if (failuresLeft > 0) {
            --failuresLeft;
            throw std::runtime_error("creation failed");
        }
    }
    int calls = 0;
    int failuresLeft = 0;
};

TEST(OnceInit, RunsTheCreatorOnce)
{
    OnceInit once;
    CountingCreator creator;
    once.run(creator);
    once.run(creator);
    EXPECT_EQ(creator.calls, 1);
}

TEST(OnceInit, RetriesAfterAThrowAndReleasesTheLock)
{
    OnceInit once;
    CountingCreator creator;
    // The first run throws (calls 1), the second succeeds on the other thread (calls 2), and the
    // third does nothing.
    creator.failuresLeft = 1;
    EXPECT_THROW(once.run(creator), std::runtime_error);
    std::thread other([&] { once.run(creator); });  // would hang on a lock left held
    other.join();
    EXPECT_EQ(creator.calls, 2);
    once.run(creator);
    EXPECT_EQ(creator.calls, 2);
}

std::atomic<int> g_created{0};
int g_value = 42;
int* createValue()
{
    ++g_created;
    return &g_value;
}

TEST(OnceInit, InitStoresTheInstanceOnceAcrossThreads)
{
    OnceInit once;
    int* instance = nullptr;
    std::vector<std::thread> threads;
    std::atomic<int> seen{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            once.init(instance, &createValue);
            // Threads that did not create the value must also find it stored when init returns,
            // hence four sightings for one creation.
            if (instance == &g_value) {
                ++seen;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(g_created.load(), 1);
    EXPECT_EQ(seen.load(), 4);
}

}  // namespace
}  // namespace zel::common::system
