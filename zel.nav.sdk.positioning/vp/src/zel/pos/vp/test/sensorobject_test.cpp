// Sensor-object template: the ring, windows, overflow, parameters, frames and runtime blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsensor.h"
#include "vptestcontext.h"

using namespace vp_test;

namespace {

// Exercises a sensor object that queues messages in a ring and hands them out window by window. A
// test puts messages, calls CreateVesk to close the window over what was put so far, and then
// reads that window as values, through a cursor, or as byte frames that a second object can
// replay. A put made after CreateVesk belongs to the next window. Overflow shows up in the shared
// diagnosis object at the closing step, so the fixture creates that object before the sensor that
// gets its address.
class SensorObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, diag.Create(&ctx.utilities, "Diag"));
        ASSERT_EQ(0, Make(sensor));
    }
    void TearDown() override
    {
        // A test may destroy the sensor itself; a second Destroy would return the bad-signature
        // error, so the signature is checked first.
        if (sensor.GetSignature() != VP_SIG_NONE) {
            EXPECT_EQ(0, sensor.Destroy());
        }
    }
    // A null name makes the object take its own default name. The message lock comes from the
    // context, which lets a test count how often it is taken.
    int Make(TestSensor& object, const char* name = "QV AngVel")
    {
        return object.Create(&ctx.utilities, &diag, name, ctx.messageLock.handle());
    }
    // Returns the current window as one frame. The expected result 0 means that nothing is left to
    // send, so this helper suits only windows that fit in a single frame.
    std::vector<uint8_t> Frame(TestSensor& object)
    {
        uint16_t bytes = 0;
        uint8_t* data = nullptr;
        EXPECT_EQ(0, object.WriteVeskToBuffer(ctx.hMem, &bytes, &data, 0));
        // The buffer was allocated from the context's memory handle and belongs to the caller, so
        // the bytes are copied out before it is freed.
        std::vector<uint8_t> frame(data, data + bytes);
        EXPECT_GE(utMemFree(ctx.hMem, data), 0);
        return frame;
    }

    // Declared first and therefore destroyed last: the diagnosis object and the sensor are both
    // created over its utilities.
    VPTestContext ctx;
    VPDiag diag;
    TestSensor sensor;
};

TEST_F(SensorObject, AFreshObjectHasAnEmptyWindowAndAnEmptyFrame)
{
    EXPECT_STREQ("QV AngVel", sensor.GetName());
    EXPECT_EQ(140, sensor.GetRing().ui16Entries);
    // The pointer starts out non-null so that the check below proves the call itself writes null
    // for an empty window.
    TestMsg* msg = reinterpret_cast<TestMsg*>(1);
    EXPECT_EQ(0, sensor.vpBufferVeskGetNext(&msg, 1));
    EXPECT_EQ(nullptr, msg);
    EXPECT_EQ(0, sensor.CreateVesk(10));
    VPDiagEvent_t event{};
    uint16_t id = 0;
    EXPECT_EQ(0, vpDiagGetFirstEvent(&diag, &event, &id));
    // Even an empty window produces a frame: the two-byte message count, here 0, with nothing
    // after it.
    EXPECT_EQ((std::vector<uint8_t>{0, 0}), Frame(sensor));
    EXPECT_EQ(0x900A, sensor.GetBadSignatureCode());
}

TEST_F(SensorObject, AWindowHoldsThePutsBetweenTwoSteps)
{
    sensor.Put(1, 10);
    sensor.Put(2, 20);
    EXPECT_TRUE(sensor.Consume().empty());  // not yet closed
    EXPECT_EQ(0, sensor.CreateVesk(5));
    // This put follows the step at 5, so the window being read stays 10 and 20, and 30 appears
    // only after the step at 7.
    sensor.Put(6, 30);
    EXPECT_EQ((std::vector<int32_t>{10, 20}), sensor.Consume());
    EXPECT_EQ(0, sensor.CreateVesk(7));
    EXPECT_EQ((std::vector<int32_t>{30}), sensor.Consume());
}

TEST_F(SensorObject, ProcessMessageTakesOnlyItsOwnType)
{
    const TestMsg own(TestMsg_t{1, 5});
    const OtherMsg other(TestMsg_t{1, 6});
    EXPECT_EQ(1, sensor.ProcessMessage(&own));
    EXPECT_EQ(0, sensor.ProcessMessage(&other));
    EXPECT_EQ(0, sensor.ProcessMessage(nullptr));
    // The clone is a separate object owned by the caller, hence the unique_ptr.
    std::unique_ptr<ISensorMessage> copy(own.clone());
    EXPECT_EQ(99, copy->getMsgType());
    EXPECT_EQ(1u, copy->getTimeStamp());
    sensor.CreateVesk(2);
    EXPECT_EQ((std::vector<int32_t>{5}), sensor.Consume());
}

TEST_F(SensorObject, NPlusOnePutsKeepOnlyTheNewestAndRaiseEventOne)
{
    TestSensor small;
    ASSERT_EQ(0, Make(small));
    // The parameter is doubled: "2" gives 4 slots. Puts 1 to 4 fill them; the fifth finds no room,
    // so the four puts of this open interval are given up and only 5 is kept.
    ASSERT_EQ(0, small.SetStringParam("VPBUFFERSIZE", "2"));  // 4 entries
    for (int i = 1; i <= 5; ++i) {
        small.Put(static_cast<uint32_t>(i), i);
    }
    EXPECT_EQ(0, small.CreateVesk(1234));
    EXPECT_EQ((std::vector<int32_t>{5}), small.Consume());
    VPDiagEvent_t event{};
    EXPECT_EQ(1, vpDiagGetEvent(&diag, &event, VP_DIAG_SENSOR_OVERFLOW));
    EXPECT_EQ(1, event.ui16Count);
    // The recorded value is the time passed to CreateVesk, not a message time: the overflow is
    // noted during the puts but reported when the window closes.
    EXPECT_EQ(1234, event.i32FirstValue);
    EXPECT_EQ(0, small.CreateVesk(1300));  // the flag lives until the next window only
    EXPECT_EQ(1, vpDiagGetEvent(&diag, &event, VP_DIAG_SENSOR_OVERFLOW));
    EXPECT_EQ(1, event.ui16Count);
    // TearDown looks after the fixture's sensor only, so a test destroys the additional objects it
    // creates.
    EXPECT_EQ(0, small.Destroy());
}

TEST_F(SensorObject, AWindowOfExactlyNMessagesIsDeliveredWhole)
{
    TestSensor small;
    ASSERT_EQ(0, Make(small));
    ASSERT_EQ(0, small.SetStringParam("VPBUFFERSIZE", "2"));
    for (int i = 1; i <= 4; ++i) {
        small.Put(static_cast<uint32_t>(i), i);
    }
    EXPECT_EQ(0, small.CreateVesk(10));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), small.Consume());
    VPDiagEvent_t event{};
    EXPECT_EQ(0, vpDiagGetEvent(&diag, &event, VP_DIAG_SENSOR_OVERFLOW));
    // The delivered window stays protected until the next step (the second reader walks it), so
    // the puts of this interval find no free slot: they are dropped and reported.
    small.Put(5, 5);
    EXPECT_EQ(0, small.CreateVesk(20));
    EXPECT_TRUE(small.Consume().empty());
    EXPECT_EQ(1, vpDiagGetEvent(&diag, &event, VP_DIAG_SENSOR_OVERFLOW));
    // The step at 20 closed an empty window and so released the four slots that held 1 to 4. All
    // four are free again, and 6 to 9 fit without loss.
    for (int i = 6; i <= 9; ++i) {
        small.Put(static_cast<uint32_t>(i), i);
    }
    EXPECT_EQ(0, small.CreateVesk(30));
    EXPECT_EQ((std::vector<int32_t>{6, 7, 8, 9}), small.Consume());
    EXPECT_EQ(0, small.Destroy());
}

// Overflow gives up only puts of the open interval. Messages 1 to 3 belong to a window that is
// already closed and hold three of the four slots; 4 takes the last one, and 5 then replaces it,
// which leaves 1, 2, 3, 5.
TEST_F(SensorObject, UnconsumedMessagesAreNeverOverwritten)
{
    TestSensor small;
    ASSERT_EQ(0, Make(small));
    ASSERT_EQ(0, small.SetStringParam("VPBUFFERSIZE", "2"));
    for (int i = 1; i <= 3; ++i) {
        small.Put(100, i);  // later than the step: stays unconsumed
    }
    EXPECT_EQ(0, small.CreateVesk(50));
    EXPECT_TRUE(small.Consume(50).empty());
    small.Put(101, 4);
    small.Put(102, 5);  // the ring is full: this interval's puts are given up, 5 is kept
    EXPECT_EQ(0, small.CreateVesk(200));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 5}), small.Consume(200));
    EXPECT_EQ(0, small.Destroy());
}

// Consume with a time stops at messages later than that time and leaves them for a later step. The
// message at 30 is passed over at 20 and 25, then delivered at 45 together with the one at 40,
// still in put order.
TEST_F(SensorObject, LaterMessagesWaitForTheFirstStepThatReachesThem)
{
    sensor.Put(10, 1);
    sensor.Put(30, 2);
    sensor.CreateVesk(20);
    EXPECT_EQ((std::vector<int32_t>{1}), sensor.Consume(20));
    sensor.Put(40, 3);
    sensor.CreateVesk(25);
    EXPECT_TRUE(sensor.Consume(25).empty());
    sensor.CreateVesk(45);
    EXPECT_EQ((std::vector<int32_t>{2, 3}), sensor.Consume(45));
}

TEST_F(SensorObject, PeekAndPushBackLeaveTheReadPositionAndSkipConsumes)
{
    sensor.Put(1, 11);
    sensor.Put(2, 22);
    sensor.CreateVesk(3);
    TestMsg* first = nullptr;
    ASSERT_EQ(0, sensor.vpBufferVeskGetNext(&first, 1));
    ASSERT_NE(nullptr, first);
    // Fetching with 1 moved the read position past the message; the rewind puts it back, so the
    // next fetch returns the same slot.
    EXPECT_EQ(0, sensor.vpBufferRewindVeskMsg(first));
    TestMsg* again = nullptr;
    // With 0 the fetch only peeks. The position stays on the first message, which is why
    // SkipVeskMsg is needed before 22 can be seen.
    ASSERT_EQ(0, sensor.vpBufferVeskGetNext(&again, 0));
    EXPECT_EQ(first, again);
    EXPECT_EQ(0, sensor.SkipVeskMsg());
    ASSERT_EQ(0, sensor.vpBufferVeskGetNext(&again, 0));
    EXPECT_EQ(22, again->m_msg.i32Value);
    // A pointer that is not a handed-out slot is refused.
    TestMsg foreign;
    EXPECT_EQ(VP_ERR_RING, NumberOf(sensor.vpBufferRewindVeskMsg(&foreign)));
    // This address directly follows the slot just returned, but it was not handed out itself, so
    // it is refused like the foreign object above.
    EXPECT_EQ(VP_ERR_RING, NumberOf(sensor.vpBufferRewindVeskMsg(again + 1)));
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(sensor.vpBufferRewindVeskMsg(nullptr)));
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(sensor.vpBufferVeskGetNext(nullptr, 1)));
}

TEST_F(SensorObject, TheSecondReaderWalksFromTheProtectPositionWithoutMovingR)
{
    sensor.Put(1, 1);
    sensor.Put(2, 2);
    sensor.CreateVesk(3);
    vpBufferCursor cursor{};
    ASSERT_EQ(0, sensor.vpBufferGetVeskStart(&cursor));
    std::vector<int32_t> walked;
    TestMsg* msg = nullptr;
    // The end of the window is reported as result 0 with a null message, so both conditions are
    // needed to stop the walk.
    while (sensor.vpBufferGetNextMsg(&cursor, &msg) == 0 && msg != nullptr) {
        walked.push_back(msg->m_msg.i32Value);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2}), walked);
    // Consume still returns both messages, because the cursor holds its own position apart from
    // the one that consuming reads advance.
    EXPECT_EQ((std::vector<int32_t>{1, 2}), sensor.Consume());
    EXPECT_LT(sensor.vpBufferGetNextMsg(nullptr, &msg), 0);
}

TEST_F(SensorObject, BufferSizeParameterSetsTwiceTheValue)
{
    struct Case {
        const char* text;
        uint16_t entries;
    };
    // Text values outside the range end at 32767, and a negative one does too. Doubled, that is
    // 65534, the largest even count a 16-bit entry field can hold.
    const Case cases[] = {{"100", 200}, {"70000", 65534}, {"-5", 65534}, {"32767", 65534}, {"1", 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(0, sensor.SetStringParam("VPBUFFERSIZE", c.text)) << c.text;
        EXPECT_EQ(c.entries, sensor.GetRing().ui16Entries) << c.text;
    }
    // The binary form is doubled in 16 bits instead of being limited: 0x8005 becomes 0x1000A,
    // whose low 16 bits are 10. In the same way 0x8000 becomes 0 below and is refused, leaving the
    // ring at 10 entries.
    uint16_t value = 0x8005;
    EXPECT_EQ(0, sensor.SetpParam(VP_PARAM_BUFFERSIZE, &value));
    EXPECT_EQ(10, sensor.GetRing().ui16Entries);
    // 0 would make a ring that drops every message.
    EXPECT_EQ(VP_ERR_PARAM, NumberOf(sensor.SetStringParam("VPBUFFERSIZE", "0")));
    value = 0x8000;
    EXPECT_EQ(VP_ERR_PARAM, NumberOf(sensor.SetpParam(VP_PARAM_BUFFERSIZE, &value)));
    EXPECT_EQ(10, sensor.GetRing().ui16Entries);
    EXPECT_EQ(VP_ERR_PARAM, NumberOf(sensor.SetStringParam("VPSP_WHEELTYPE", "1")));
    {
        // Parameter names are case-sensitive. The unknown name is reported first as VP_ERR_ID,
        // while the caller gets VP_ERR_PARAM; the inner block confines the error collector to this
        // one call.
        UnlistedErrors errors;
        EXPECT_EQ(VP_ERR_PARAM, NumberOf(sensor.SetStringParam("vpbuffersize", "1")));
        ASSERT_EQ(2u, errors.entries().size());
        EXPECT_EQ(VP_ERR_ID, NumberOf(errors.entries()[0].code));
    }
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(sensor.SetStringParam("VPBUFFERSIZE", nullptr)));
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(sensor.SetpParam(VP_PARAM_BUFFERSIZE, nullptr)));
}

TEST_F(SensorObject, TheSameSizeKeepsTheRingAndAChangeEmptiesIt)
{
    ASSERT_EQ(0, sensor.SetStringParam("VPBUFFERSIZE", "70"));  // 140, as before
    sensor.Put(1, 1);
    sensor.CreateVesk(2);
    ASSERT_EQ(0, sensor.SetStringParam("VPBUFFERSIZE", "70"));
    EXPECT_EQ((std::vector<int32_t>{1}), sensor.Consume());
    sensor.Put(3, 2);
    sensor.CreateVesk(4);
    // "8" asks for 16 entries instead of 140, so the ring is built anew and even the window that
    // was already closed is lost.
    ASSERT_EQ(0, sensor.SetStringParam("VPBUFFERSIZE", "8"));
    EXPECT_TRUE(sensor.Consume().empty());
}

TEST_F(SensorObject, FramesRoundTripIntoAnotherObject)
{
    sensor.Put(100, -1);
    sensor.Put(200, 7);
    sensor.CreateVesk(300);
    const std::vector<uint8_t> frame = Frame(sensor);
    // A frame is a two-byte count followed by fixed-size message records, so two messages take 2 +
    // 2 * kTestMessageBytes bytes.
    ASSERT_EQ(2u + 2 * kTestMessageBytes, frame.size());
    EXPECT_EQ(2, frame[0]);
    EXPECT_EQ(0, frame[1]);
    TestSensor replay;
    ASSERT_EQ(0, Make(replay, nullptr));
    EXPECT_STREQ("AngVel Object", replay.GetName());
    EXPECT_EQ(0, replay.ReadVeskFromBuffer(frame.data(), static_cast<uint16_t>(frame.size()), 0, nullptr));
    // Reading a frame only puts its messages into the ring; as with live puts, a step must close
    // the window before they can be consumed.
    replay.CreateVesk(300);
    EXPECT_EQ((std::vector<int32_t>{-1, 7}), replay.Consume());
    EXPECT_EQ(0, replay.Destroy());
}

TEST_F(SensorObject, AWrongKindStopsTheFrameAfterTheMessagesBeforeIt)
{
    for (int i = 1; i <= 4; ++i) {
        sensor.Put(static_cast<uint32_t>(i), i);
    }
    sensor.CreateVesk(10);
    std::vector<uint8_t> frame = Frame(sensor);
    // Skips the two count bytes and two whole records to reach the first byte of the third record.
    // Reading stops there, so the intact fourth message is not taken either.
    frame[2 + 2 * kTestMessageBytes] = 1;  // kind of the third message
    TestSensor replay;
    ASSERT_EQ(0, Make(replay));
    EXPECT_EQ(VP_ERR_FILE, NumberOf(replay.ReadVeskFromBuffer(frame.data(), static_cast<uint16_t>(frame.size()), 0,
                                                              nullptr)));
    replay.CreateVesk(10);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), replay.Consume());
    EXPECT_EQ(0, replay.Destroy());
}

TEST_F(SensorObject, ACountReachingPastTheFrameFailsWithoutReadingBeyond)
{
    sensor.Put(1, 1);
    sensor.Put(2, 2);
    sensor.CreateVesk(10);
    std::vector<uint8_t> frame = Frame(sensor);
    // The count now promises three messages while the bytes hold two. Both complete ones are still
    // taken before the error is returned.
    frame[0] = 3;
    TestSensor replay;
    ASSERT_EQ(0, Make(replay));
    EXPECT_EQ(VP_ERR_FILE, NumberOf(replay.ReadVeskFromBuffer(frame.data(), static_cast<uint16_t>(frame.size()), 0,
                                                              nullptr)));
    // One byte cannot even hold the count, so this call fails without adding a message.
    EXPECT_EQ(VP_ERR_FILE, NumberOf(replay.ReadVeskFromBuffer(frame.data(), 1, 0, nullptr)));
    replay.CreateVesk(10);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), replay.Consume());
    // A swapped frame reads its count and values byte-reversed.
    const std::vector<uint8_t> swapped = {0, 1, 0, 0, 0, 0, 5, 0, 0, 0, 9};
    // The bytes are count 1, kind 0, time 5 and value 9, with the high byte first; the third
    // argument 1 asks for the swap.
    EXPECT_EQ(0, replay.ReadVeskFromBuffer(swapped.data(), static_cast<uint16_t>(swapped.size()), 1, nullptr));
    replay.CreateVesk(10);
    EXPECT_EQ((std::vector<int32_t>{9}), replay.Consume());
    EXPECT_EQ(0, replay.Destroy());
}

TEST_F(SensorObject, AWindowTooLargeForOneFrameComesAsSeveralCompleteFrames)
{
    // Gives 10000 entries, enough for all 8000 messages without overflow. The replay object needs
    // the same size, since it gathers both frames before its window closes.
    ASSERT_EQ(0, sensor.SetStringParam("VPBUFFERSIZE", "5000"));
    const int total = 8000;  // 72000 bytes of messages
    for (int i = 0; i < total; ++i) {
        sensor.Put(static_cast<uint32_t>(i), i);
    }
    // The messages carry times up to 7999, yet all of them belong to this window: closing goes by
    // put order, and only a Consume with a time holds later ones back.
    sensor.CreateVesk(1);
    TestSensor replay;
    ASSERT_EQ(0, Make(replay));
    ASSERT_EQ(0, replay.SetStringParam("VPBUFFERSIZE", "5000"));
    int frames = 0;
    int more = 0;
    do {
        uint16_t bytes = 0;
        uint8_t* data = nullptr;
        // A positive result means that more of the window remains. The frame length is a 16-bit
        // number, so 72000 bytes cannot go out in one frame. Each frame has its own count and can
        // be replayed by itself.
        more = sensor.WriteVeskToBuffer(ctx.hMem, &bytes, &data, 0);
        ASSERT_GE(more, 0);
        ++frames;
        EXPECT_EQ(0, replay.ReadVeskFromBuffer(data, bytes, 0, nullptr));
        EXPECT_GE(utMemFree(ctx.hMem, data), 0);
    } while (more > 0);
    EXPECT_EQ(2, frames);
    replay.CreateVesk(1);
    const std::vector<int32_t> values = replay.Consume();
    ASSERT_EQ(static_cast<size_t>(total), values.size());
    EXPECT_EQ(total - 1, values.back());
    EXPECT_EQ(0, replay.Destroy());
}

TEST_F(SensorObject, RuntimeBlockHoldsVersionAndEntryCount)
{
    // This buffer is never created, so saving into it only measures the block; the size found here
    // then sets the size of the real image.
    RawMemBuffer counter;
    uint16_t bytes = 99;
    // Block number 2 has no data for this object; bytes starts at 99 to show that the call really
    // sets it to 0.
    EXPECT_EQ(0, sensor.SaveRuntime(2, &counter, &bytes, 0));
    EXPECT_EQ(0, bytes);
    EXPECT_EQ(0, sensor.SaveRuntime(1, &counter, &bytes, 0));
    EXPECT_EQ(3, bytes);
    RawMemBuffer image;
    ASSERT_EQ(0, image.Create(&ctx.utilities, 1, bytes));
    EXPECT_EQ(0, sensor.SaveRuntime(1, &image, &bytes, 0));
    EXPECT_EQ(0, image.GetBlock()[0]);
    // The count follows the version byte with its low byte first. It is the number of entries
    // itself, not the halved value that VPBUFFERSIZE takes, so a stored 10 restores 10 entries.
    EXPECT_EQ(140, image.GetBlock()[1]);

    // The same count keeps the buffered messages.
    sensor.Put(1, 1);
    sensor.CreateVesk(2);
    EXPECT_EQ(0, sensor.RestoreRuntime(&image));
    EXPECT_EQ((std::vector<int32_t>{1}), sensor.Consume());

    // Version 1 fails and changes nothing; another count re-creates the ring.
    const uint8_t other[] = {1, 10, 0};
    ASSERT_EQ(0, image.Assign(&ctx.utilities, other, 3));
    EXPECT_EQ(VP_ERR_FILE, NumberOf(sensor.RestoreRuntime(&image)));
    EXPECT_EQ(140, sensor.GetRing().ui16Entries);
    const uint8_t resized[] = {0, 10, 0};
    ASSERT_EQ(0, image.Assign(&ctx.utilities, resized, 3));
    EXPECT_EQ(0, sensor.RestoreRuntime(&image));
    EXPECT_EQ(10, sensor.GetRing().ui16Entries);
    // A short block and a count of 0 are refused.
    ASSERT_EQ(0, image.Assign(&ctx.utilities, resized, 2));
    EXPECT_EQ(VP_ERR_FILE, NumberOf(sensor.RestoreRuntime(&image)));
    const uint8_t empty[] = {0, 0, 0};
    ASSERT_EQ(0, image.Assign(&ctx.utilities, empty, 3));
    EXPECT_EQ(VP_ERR_VALUE, NumberOf(sensor.RestoreRuntime(&image)));
    EXPECT_EQ(10, sensor.GetRing().ui16Entries);
}

TEST_F(SensorObject, CreateNeedsUtilitiesAndDestroyEndsEveryOperation)
{
    TestSensor other;
    EXPECT_EQ(VP_ERR_NO_UTILITIES, NumberOf(other.Create(nullptr, &diag, nullptr, nullptr)));
    // Works on a copy so that clearing the memory handle does not disturb the context the
    // fixture's sensor still uses.
    utUtilities_t noMemory = ctx.utilities;
    noMemory.hMem = nullptr;
    EXPECT_EQ(VP_ERR_NO_MEMORY, NumberOf(other.Create(&noMemory, &diag, nullptr, nullptr)));
    EXPECT_EQ(0, sensor.Destroy());
    EXPECT_EQ(VP_SIG_NONE, sensor.GetSignature());
    EXPECT_EQ(nullptr, sensor.GetRing().pFirst);
    EXPECT_EQ(0x900Au, NumberOf(sensor.CreateVesk(1)));
    EXPECT_EQ(0x900Au, NumberOf(sensor.Destroy()));
    EXPECT_EQ(0x900Au, NumberOf(sensor.SetStringParam("VPBUFFERSIZE", "1")));
    TestMsg* msg = nullptr;
    EXPECT_EQ(0x900Au, NumberOf(sensor.vpBufferVeskGetNext(&msg, 1)));
    // After Destroy, ClearBuffer answers with a plain 1, unlike the calls above, which return the
    // bad-signature number.
    EXPECT_EQ(1, sensor.ClearBuffer());
}

TEST_F(SensorObject, TheLocksAreTakenAndGivenBack)
{
    // Starting counts are taken here so that locking done during SetUp does not affect the
    // comparisons.
    const int objectLocks = ctx.objectLock.locks();
    const int messageLocks = ctx.messageLock.locks();
    sensor.Put(1, 1);
    EXPECT_EQ(objectLocks, ctx.objectLock.locks());  // a put takes only the message lock
    EXPECT_EQ(messageLocks + 1, ctx.messageLock.locks());
    sensor.CreateVesk(2);
    EXPECT_GT(ctx.objectLock.locks(), objectLocks);
    // As many unlocks as locks means that no path taken so far has left a lock held.
    EXPECT_EQ(ctx.objectLock.locks(), ctx.objectLock.unlocks());
    EXPECT_EQ(ctx.messageLock.locks(), ctx.messageLock.unlocks());
}

TEST_F(SensorObject, PutsFromASecondThreadWhileWindowsClose)
{
    std::atomic<bool> done{false};
    const int total = 20000;
    std::thread producer([&] {
        for (int i = 1; i <= total; ++i) {
            sensor.Put(static_cast<uint32_t>(i), i);
            // Yields after every 64 puts, fewer than the 140 slots, to give the consuming loop a
            // chance to close windows in between.
            if (i % 64 == 0) {
                std::this_thread::yield();
            }
        }
        done = true;
    });
    std::vector<int32_t> received;
    uint32_t step = 0;
    while (!done.load()) {
        // The step number need not keep up with the message times, because Consume without a time
        // returns the whole closed window.
        sensor.CreateVesk(++step);
        const std::vector<int32_t> values = sensor.Consume();
        received.insert(received.end(), values.begin(), values.end());
    }
    producer.join();
    // The producer may have outrun the consumer at the end, and a full window keeps its slots until
    // the next one closes: drain twice, then one more message must come through.
    for (int i = 0; i < 2; ++i) {
        sensor.CreateVesk(++step);
        const std::vector<int32_t> values = sensor.Consume();
        received.insert(received.end(), values.begin(), values.end());
    }
    sensor.Put(static_cast<uint32_t>(total + 1), total + 1);
    sensor.CreateVesk(++step);
    const std::vector<int32_t> values = sensor.Consume();
    received.insert(received.end(), values.begin(), values.end());
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(total + 1, received.back());
    // Strictly rising values rule out reordering and duplicates alike, while gaps left by overflow
    // are accepted.
    for (size_t i = 1; i < received.size(); ++i) {
        ASSERT_LT(received[i - 1], received[i]) << i;  // in order; overflow only drops
    }
}

}  // namespace
