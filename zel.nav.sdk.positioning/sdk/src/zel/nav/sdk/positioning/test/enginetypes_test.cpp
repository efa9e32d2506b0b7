// The framework types the engine uses: the buffer template, the camera input ring and the
// lane-processing flags.
#include <gtest/gtest.h>

#include "zel/nav/sdk/positioning/BufferMemory.h"
#include "zel/nav/sdk/positioning/CameraInputData.h"
#include "zel/nav/sdk/positioning/LaneMatchingType.h"

namespace {

using zel::nav::sdk::positioning::BufferMemory;
using zel::nav::sdk::positioning::CameraInputData;

TEST(BufferMemory, ElementsThroughTheStoragePointerSurviveACopy)
{
    // Capacity 10 and squares as contents, so each index holds a value of its own that the checks
    // below can tell apart.
    BufferMemory<int> ring(10);
    EXPECT_EQ(10u, ring.getCapacity());
    EXPECT_EQ(&ring, &ring.getBuffer());
    for (int i = 0; i < 10; ++i) {
        ring.getData()[i] = i * i;
    }
    BufferMemory<int> copy(ring);
    // Written after the copy was made: a copy that shared the storage would now read -1 at index 3
    // instead of 3 * 3 = 9.
    ring.getData()[3] = -1;
    EXPECT_NE(ring.getData(), copy.getData());
    EXPECT_EQ(9, copy.getData()[3]);
    EXPECT_EQ(81, copy[9]);

    BufferMemory<int> assigned(2);
    // The target starts with room for 2 and has to take over the capacity of 10, with a storage
    // pointer that leads to its own first element; index 4, past the old capacity, then reads 4 *
    // 4 = 16.
    assigned = copy;
    EXPECT_EQ(10u, assigned.getCapacity());
    EXPECT_EQ(assigned.getData(), &assigned[0]);
    EXPECT_EQ(16, assigned.getData()[4]);
}

TEST(CameraInputData, FifteenEntriesAndLaneDefaults)
{
    CameraInputData data;
    EXPECT_EQ(0u, data.writeIndex);
    EXPECT_EQ(0u, data.oldestIndex);
    EXPECT_EQ(0u, data.fill);
    EXPECT_EQ(0, data.flag);
    EXPECT_EQ(&data.entry(0), data.entries());
    // Index 14 is the last of the fifteen entries.
    EXPECT_TRUE(data.entry(14).lanes.empty());

    const CameraInputData::CameraLane lane;
    EXPECT_EQ(7, lane.code2);
    EXPECT_EQ(5, lane.code1);
    EXPECT_EQ(50, lane.value2);
    EXPECT_EQ(255, lane.value6);
    EXPECT_EQ(10u, lane.value7);
    EXPECT_EQ(0, lane.value1);
}

TEST(CameraInputData, ACopyOwnsItsEntries)
{
    CameraInputData data;
    data.entry(2).timeStamp = 1234;
    data.entry(2).lanes.resize(4);
    data.fill = 3;
    CameraInputData copy(data);
    // The source changes only after the copy, so a copy whose entry pointer still led into the
    // source would read 1 here and not 1234.
    data.entry(2).timeStamp = 1;
    EXPECT_EQ(1234u, copy.entry(2).timeStamp);
    EXPECT_EQ(4u, copy.entries()[2].lanes.size());
    EXPECT_EQ(3u, copy.fill);

    CameraInputData assigned;
    assigned = copy;
    // Assignment must leave the pointer on the target's own entries and not take over the one of
    // the source.
    EXPECT_EQ(&assigned.entry(0), assigned.entries());
    EXPECT_EQ(1234u, assigned.entries()[2].timeStamp);
}

TEST(LaneMatchingType, NoLaneMatchingUntilSet)
{
    // Reads the shared value, so this holds only while nothing earlier in the process has stored
    // another one.
    EXPECT_EQ(0, zel::nav::sdk::positioning::LaneMatchingType.load());
    EXPECT_EQ(1, zel::nav::sdk::positioning::LANE_MATCHING_HD);
    EXPECT_EQ(2, zel::nav::sdk::positioning::LANE_MATCHING_SD);
}

}  // namespace
