// The camera processor: messages of the cycle, the ring of converted frames and the lane records.
#include <gtest/gtest.h>

#include "zel/pos/vp/vpcameraproc.h"

using zel::pos::vp::CameraSensorMessage;
using zel::pos::vp::CameraSensorMsg_t;

namespace {

// Status 0 gives a frame that the processor converts, while a nonzero status, such as the 2 used
// further down, keeps it out of the ring. The lines stay at the message's own defaults.
CameraSensorMessage Frame(uint32_t time, uint32_t status = 0)
{
    CameraSensorMsg_t msg;
    msg.ui32TimeStamp = time;
    msg.ui32StatusCode = status;
    return CameraSensorMessage(msg);
}

// The ring holds 15 entries: frames 1 to 15 land in entries 0 to 14, and frame 16 overwrites entry
// 0. So entry 0 reads 1600, entry 1 still holds frame 2 with time 200, and the fill stops at 15.
TEST(CameraProcessor, SixteenFramesWrapTheRing)
{
    CameraSensorProcessor proc;
    proc.beginCycle();
    for (uint32_t frame = 1; frame <= 16; ++frame) {
        ASSERT_EQ(1, proc.processMessage(Frame(frame * 100)));
    }
    const auto& ring = *proc.getCameraData();
    EXPECT_EQ(1u, ring.writeIndex);
    EXPECT_EQ(2u, ring.oldestIndex);
    EXPECT_EQ(15u, ring.fill);
    EXPECT_EQ(1600u, ring.entry(0).timeStamp);
    EXPECT_EQ(200u, ring.entry(1).timeStamp);
    // The cycle's message list and the frame counter are not bounded by the ring, so both reach
    // 16.
    EXPECT_EQ(16u, proc.cycleMessages.size());
    EXPECT_EQ(16, proc.i32CountedFrames);
}

TEST(CameraProcessor, FrameAfterClearGoesToEntryZero)
{
    CameraSensorProcessor proc;
    for (uint32_t frame = 1; frame <= 5; ++frame) {
        proc.processMessage(Frame(frame));
    }
    proc.getCameraData()->flag = 1;
    // Clearing resets the flag, the fill and the write position, but does not wipe the entries.
    proc.clearCameraData();
    EXPECT_EQ(0, proc.getCameraData()->flag);
    proc.processMessage(Frame(77));
    EXPECT_EQ(77u, proc.getCameraData()->entry(0).timeStamp);
    EXPECT_EQ(1u, proc.getCameraData()->fill);
    EXPECT_EQ(1u, proc.getCameraData()->writeIndex);
    // Entry 1 still carries the second frame from before the clear, so readers must go by the fill
    // and not by what an entry contains.
    EXPECT_EQ(2u, proc.getCameraData()->entry(1).timeStamp);
}

TEST(CameraProcessor, BadFrameIsKeptButNotConverted)
{
    CameraSensorProcessor proc;
    proc.beginCycle();
    // The result 1 means the message was taken, not that it was usable: the bad frame joins the
    // cycle's messages while the ring stays untouched.
    EXPECT_EQ(1, proc.processMessage(Frame(100, 2)));
    EXPECT_EQ(1u, proc.cycleMessages.size());
    EXPECT_EQ(0u, proc.getCameraData()->fill);
    EXPECT_EQ(0u, proc.getCameraData()->writeIndex);
    proc.endCycle();
    // A cycle that saw nothing but a bad frame is not counted; with a good frame the same sequence
    // counts 1, as the last test shows.
    EXPECT_EQ(0, proc.cycles.ui16Cycles);
    proc.beginCycle();
    EXPECT_TRUE(proc.cycleMessages.empty());
}

TEST(CameraProcessor, DefaultLinesGiveTheMessageDefaults)
{
    CameraSensorProcessor proc;
    proc.processMessage(Frame(5));
    const auto& lanes = proc.getCameraData()->entry(0).lanes;
    ASSERT_EQ(4u, lanes.size());
    for (const auto& lane : lanes) {
        // The defaults 7, 5 and 255 are not zero, so a lane that was merely zero-filled would fail
        // here.
        EXPECT_EQ(7, lane.code2);
        EXPECT_EQ(5, lane.code1);
        EXPECT_EQ(255, lane.value6);
        EXPECT_EQ(0u, lane.value1 + lane.value2 + lane.value3);
        EXPECT_EQ(0u, lane.value4 + lane.value5 + lane.value7);
    }
}

TEST(CameraProcessor, LineFieldsMapOneToOne)
{
    CameraSensorMsg_t msg;
    auto& line = msg.aLines[2];
    line.ui16Value1 = 1;
    line.ui16Value2 = 2;
    line.ui16Value3 = 3;
    line.ui32Value4 = 4;
    line.ui32Value5 = 5;
    line.ui8Value6 = 6;
    line.ui32Value7 = 7;
    line.ui8Code1 = 2;
    line.ui8Code2 = 3;
    CameraSensorProcessor proc;
    proc.processMessage(CameraSensorMessage(msg));
    const auto& lane = proc.getCameraData()->entry(0).lanes[2];
    EXPECT_EQ(1, lane.value1);
    EXPECT_EQ(2, lane.value2);
    EXPECT_EQ(3, lane.value3);
    EXPECT_EQ(4u, lane.value4);
    EXPECT_EQ(5u, lane.value5);
    EXPECT_EQ(6, lane.value6);
    EXPECT_EQ(7u, lane.value7);
    EXPECT_EQ(2, lane.code1);
    EXPECT_EQ(3, lane.code2);
}

TEST(CameraProcessor, OtherMessagesAvailabilityAndReset)
{
    struct Other {
        uint32_t time;
    };
    CameraSensorProcessor proc;
    EXPECT_EQ(1, proc.isAvailable());
    // Message kinds 17 and 15 are turned away with 0, in contrast to the 1 that even a bad camera
    // frame gets.
    EXPECT_EQ(0, proc.processMessage(TSensorMsg<Other, 17>(Other{1})));
    EXPECT_EQ(0, proc.processMessage(TSensorMsg<Other, 15>(Other{1})));
    proc.beginCycle();
    proc.processMessage(Frame(1));
    proc.endCycle();
    EXPECT_EQ(1, proc.cycles.ui16Cycles);
    proc.reset();
    EXPECT_EQ(0, proc.cycles.ui16Cycles);
    EXPECT_EQ(0, proc.i32CountedFrames);
    // Reset zeroes the cycle and frame counters but leaves the ring alone, so the converted frame
    // survives it.
    EXPECT_EQ(1u, proc.getCameraData()->fill);
    EXPECT_EQ(1, proc.isAvailable());
}

}  // namespace
