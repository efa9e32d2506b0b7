#include "app/LastSentPosition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The pose-graph thread writes while the shutdown preparation reads: every read is one whole
// position as it was written, never latitude of one and longitude of another.
TEST(LastSentPosition, AReadDuringWritesIsOneWrittenPosition)
{
    LastSentPosition last;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int k = 1; k <= 20000; ++k) {
            const double v = k;
            last.set({v, v, v});
        }
        done = true;
    });
    int torn = 0;
    while (!done.load()) {
        const LastSentPosition::Value v = last.get();
        torn += v.latitude != v.longitude || v.longitude != v.heading;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(last.get().heading, 20000.0);
}

}  // namespace
