/*
 * Checks the time-indexed buffer with three-dimensional vectors: which entries survive pruning,
 * and what a look-up returns inside, on and outside the stored times. Times are plain microsecond
 * numbers chosen on and next to the limits.
 */
#include "zav/util/MapbasedTimeIndexedBuffer.h"

#include <gtest/gtest.h>

namespace time_indexed_buffer_test {

using Buffer = ZAV::util::Vector3TimeIndexedBuffer;

// Lists the stored times in ascending order by removing the oldest entry until none is left. It
// works on a copy, because this empties the buffer.
std::vector<std::int64_t> times(Buffer& b)
{
    std::vector<std::int64_t> out;
    Buffer copy = b;
    std::int64_t t = 0;
    const Eigen::Vector3d* v = nullptr;
    while (copy.getOldest(t, v)) {
        out.push_back(t);
        copy.removeOldest();
    }
    return out;
}

TEST(TimeIndexedBuffer, KeepsOneSecondBehindTheNewest)
{
    Buffer b;
    // At 1000000 the entry at 0 is exactly as old as allowed and stays; 1000001 moves the limit to
    // 1 and removes it.
    for (std::int64_t t : {0, 500000, 1000000, 1000001}) {
        b.add(t, Eigen::Vector3d::Constant(static_cast<double>(t)));
    }
    EXPECT_EQ(times(b), (std::vector<std::int64_t>{500000, 1000000, 1000001}));
    b.add(700000, Eigen::Vector3d::Zero());  // older than the newest: kept in order
    EXPECT_EQ(times(b), (std::vector<std::int64_t>{500000, 700000, 1000000, 1000001}));
    // The limit becomes 1000001 - 300001 = 700000, so the entry at exactly that time stays and
    // 500000 goes at once, without another add.
    b.setMaxAge(300001);
    EXPECT_EQ(times(b), (std::vector<std::int64_t>{700000, 1000000, 1000001}));
}

TEST(TimeIndexedBuffer, BracketLookup)
{
    Buffer b;
    b.add(100, Eigen::Vector3d::Constant(1.0));
    b.add(200, Eigen::Vector3d::Constant(2.0));
    // In order: between two entries, an exact hit that fills both sides, before the oldest, and
    // after the newest.
    struct Case {
        std::int64_t request, lowerTime, upperTime;
    } cases[] = {{150, 100, 200}, {200, 200, 200}, {50, -1, 100}, {250, 200, -1}};
    for (const Case& c : cases) {
        std::int64_t lt = 0;
        std::int64_t ut = 0;
        const Eigen::Vector3d* lower = nullptr;
        const Eigen::Vector3d* upper = nullptr;
        b.get(c.request, lt, lower, ut, upper);
        EXPECT_EQ(lt, c.lowerTime) << c.request;
        EXPECT_EQ(ut, c.upperTime) << c.request;
        // A missing side must show in both outputs together, as time -1 and as a null pointer.
        EXPECT_EQ(lower == nullptr, c.lowerTime == -1) << c.request;
        EXPECT_EQ(upper == nullptr, c.upperTime == -1) << c.request;
    }
    Buffer empty;
    std::int64_t lt = 0;
    std::int64_t ut = 0;
    const Eigen::Vector3d* lower = nullptr;
    const Eigen::Vector3d* upper = nullptr;
    // The times start at 0, so the -1 below proves that the look-up writes them even when the
    // buffer is empty.
    empty.get(5, lt, lower, ut, upper);
    EXPECT_EQ(lt, -1);
    EXPECT_EQ(ut, -1);
    EXPECT_FALSE(empty.getNewest(lt, lower));
    EXPECT_FALSE(empty.removeOldest());
}

}  // namespace time_indexed_buffer_test
