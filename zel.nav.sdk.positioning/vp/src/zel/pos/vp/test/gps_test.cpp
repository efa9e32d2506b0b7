// GPS sensor object: the byte ring with its markers, the window walk, frame forms and the reader
// of every frame kind with the time-of-week rule.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sensortestutil.h"
#include "zel/pos/vp/vpgps.h"

using namespace vp_test;

namespace {

// Exercises the GPS sensor object from storing a record to getting it back. The builders supply
// sample records, which the vpGPSNew calls append to a byte ring; CreateVesk then closes a window
// over what was stored, and only after that do Consume or Frame see the records. ReadBack feeds a
// frame to a second object, so that written and read forms can be compared field by field. The
// remaining cases press on the edges: wrapping, a full ring, overflow, older frame kinds and
// versions, damaged frames, runtime restore and a concurrent producer.
GPSPositionMsg_t Position(uint32_t t)
{
    GPSPositionMsg_t m;
    m.ui32TimeStamp = t;
    m.ui8ValidMask = 0xC7;
    // For t below 5 the unsigned subtraction wraps: t = 2 gives 4294967293. The field travels with
    // its full 32 bits, so the comparison after reading still holds.
    m.ui32CorrectedTime = t - 5;
    m.i32Longitude = 1134567;
    m.i32Latitude = 4812345;
    m.i32Altitude = 52000;
    m.i32LongitudeFine = 113456700;
    m.i32LatitudeFine = 481234500;
    m.i32Altitude2 = 52000;
    m.ui32TowSeconds = 345678;
    // Must agree with the seconds above, because reading derives the seconds from it: 345678123 /
    // 1000 = 345678.
    m.ui32TowMillis = 345678123;
    m.ui32Status = 0;
    // Nonzero although the frame does not carry it, so that the 0 expected after reading proves
    // something.
    m.ui32FixWord = 0x30000;
    return m;
}

GPSSatMsg_t Satellites(uint32_t t, uint8_t n)
{
    GPSSatMsg_t m;
    m.ui32TimeStamp = t;
    m.ui8ValidMask = 3;
    m.ui32Value = 77;
    m.ui8SatelliteCount = n;
    // Fills the whole array whatever n says. Entries past n hold nonzero data and reveal whether
    // writing stops at the count; n itself may exceed the array, as in the case with 40.
    for (uint32_t i = 0; i < VP_GPS_SATELLITES; ++i) {
        m.aSatellites[i] = {i + 1, 100 + i, static_cast<uint16_t>(200 + i), static_cast<uint8_t>(i)};
    }
    return m;
}

GPSDOPMsg_t Dop(uint32_t t)
{
    GPSDOPMsg_t m;
    m.ui32TimeStamp = t;
    m.ui16ValidMask = 0x3D7;  // bit 8: the value is carried
    m.ui32Value = 9;
    m.ui32CorrectedTime = t - 3;
    m.ui8Value = 4;
    for (uint16_t i = 0; i < VP_GPS_DOP_VALUES; ++i) {
        m.aui16Dop[i] = static_cast<uint16_t>(10 * (i + 1));
    }
    m.ui32FixType = 0x103;  // only the low byte travels
    m.ui32Status = 0;
    m.ui32Reserved = 55;    // not carried
    return m;
}

GPSVelocityMsg_t Velocity(uint32_t t)
{
    GPSVelocityMsg_t m;
    m.ui32TimeStamp = t;
    m.ui8ValidMask = 0xDF;
    m.ui32CorrectedTime = t - 2;
    for (int i = 0; i < 5; ++i) {
        // Negative values show that the sign survives the frame.
        m.ai32Velocity[i] = -100 * (i + 1);
    }
    m.ui32TowSeconds = 1;
    // 1500 ms divide to the 1 second set above, the remainder being dropped.
    m.ui32TowMillis = 1500;
    m.ui32Status = 3;
    return m;
}

GPSTimeMsg_t Time(uint32_t t)
{
    GPSTimeMsg_t m;
    m.ui32TimeStamp = t;
    m.ui8ValidMask = 15;
    m.ui32CorrectedTime = t - 1;
    m.ui32TowSeconds = 12;
    m.ui32TowMillis = 12345;
    m.ui32Week = 1023;
    m.ui32UtcOffset = VP_GPS_UTC_OFFSET;
    m.ui32UtcCalendarTime = 1700000000;  // not carried
    m.ui32Status = 0;
    return m;
}

class GPS : public SensorTest {
protected:
    void SetUp() override
    {
        SensorTest::SetUp();
        ASSERT_EQ(0, Make(gps));
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp; the signature tells whether there is
        // an object to destroy.
        if (gps.GetSignature() != VP_SIG_NONE) {
            EXPECT_EQ(0, gps.Destroy());
        }
    }
    // The write position in bytes from the start of the ring. It is 0 for an unused ring and also
    // when the last record ended exactly at the ring's end.
    size_t WriteOffset() const { return static_cast<size_t>(gps.GetRing().pWrite - gps.GetRing().pFirst); }

    /// Takes the window's records as the fusion layer does; returns their tags.
    std::vector<GPSMsg_t> Consume(VPGPS& object)
    {
        std::vector<GPSMsg_t> out;
        for (;;) {
            GPSMsg_t* record = nullptr;
            // The end of the window is reported as success with a null record, so the pointer
            // decides, not the return code.
            EXPECT_EQ(0, object.vpBufferVeskGetNext(&record, 1));
            if (record == nullptr) {
                break;
            }
            // The get has already stepped past the record; the rewind puts it back so that the
            // skip consumes this one. Without the rewind the skip would drop the following record
            // and the loop would deliver every other one.
            EXPECT_EQ(0, object.vpBufferRewindVeskMsg(record));
            // Copied before the skip, while the record is still unconsumed and so protected from
            // being overwritten.
            out.push_back(*record);
            EXPECT_EQ(0, object.SkipVeskMsg());
        }
        return out;
    }

    /// Reads a frame into a fresh object and returns its window.
    std::vector<GPSMsg_t> ReadBack(const std::vector<uint8_t>& frame, uint16_t version = 257, int expected = 0)
    {
        VPGPS other;
        EXPECT_EQ(0, Make(other));
        EXPECT_EQ(expected, Read(other, frame, version));
        // Closing at time 0 still delivers records stamped later: the window is bounded by the
        // order of storing, not by the time stamps.
        EXPECT_EQ(0, other.CreateVesk(0));
        std::vector<GPSMsg_t> out = Consume(other);
        EXPECT_EQ(0, other.Destroy());
        return out;
    }

    VPGPS gps;
};

TEST_F(GPS, APositionAndASatelliteRecordTakeTheirOwnSizesInRingAndFrame)
{
    EXPECT_EQ(16, gps.GetRing().ui16Entries);
    EXPECT_EQ(412, gps.GetRing().ui16ElementSize);
    EXPECT_STREQ("GPS Object", gps.GetName());
    const GPSPositionMsg_t pos = Position(1000);
    const GPSSatMsg_t sat = Satellites(1000, 5);
    EXPECT_EQ(0, gps.vpGPSNewPosition(&pos));
    EXPECT_EQ(0, gps.vpGPSNewSat(&sat));
    // In the ring a satellite record takes its full 412 bytes whatever its count; in the frame it
    // shrinks to the entries in use.
    EXPECT_EQ(56u + 412u, WriteOffset());
    EXPECT_EQ(0, gps.CreateVesk(1000));
    const std::vector<uint8_t> frame = Frame(gps);
    // Two bytes of record count, 42 for the position, then 11 of satellite header and 5 entries of
    // 11 bytes: 110 in total.
    ASSERT_EQ(2u + 42u + (11u + 11u * 5u), frame.size());
    // The count is stored with the low byte first.
    EXPECT_EQ(2, frame[0] | frame[1] << 8);
    EXPECT_EQ(6, frame[2]);
    EXPECT_EQ(7, frame[2 + 42]);
    EXPECT_EQ(5, frame[2 + 42 + 10]);  // the satellite count byte
}

TEST_F(GPS, FrameFormsOfTheFiveKinds)
{
    struct Row {
        uint8_t kind;
        size_t bytes;
    };
    // Listed in the order of storing, which the frame keeps. Each size includes the leading kind
    // byte, so adding it leads to the next kind.
    const Row rows[] = {{11, 33}, {6, 42}, {9, 38}, {7, 11 + 11 * 3}, {8, 26}};
    const GPSDOPMsg_t dop = Dop(1);
    const GPSPositionMsg_t pos = Position(2);
    const GPSVelocityMsg_t vel = Velocity(3);
    const GPSSatMsg_t sat = Satellites(4, 3);
    const GPSTimeMsg_t time = Time(5);
    EXPECT_EQ(0, gps.vpGPSNewDOP(&dop));
    EXPECT_EQ(0, gps.vpGPSNewPosition(&pos));
    EXPECT_EQ(0, gps.vpGPSNewVelocity(&vel));
    EXPECT_EQ(0, gps.vpGPSNewSat(&sat));
    EXPECT_EQ(0, gps.vpGPSNewTime(&time));
    EXPECT_EQ(0, gps.CreateVesk(5));
    const std::vector<uint8_t> frame = Frame(gps);
    size_t offset = 2;
    for (const Row& row : rows) {
        ASSERT_LT(offset, frame.size());
        EXPECT_EQ(row.kind, frame[offset]) << "at " << offset;
        offset += row.bytes;
    }
    // The sizes must use up the frame exactly: 2 + 33 + 42 + 38 + 44 + 26 = 185 bytes.
    EXPECT_EQ(frame.size(), offset);

    // Read back under the current version: every carried field, the rest 0.
    const std::vector<GPSMsg_t> back = ReadBack(frame);
    ASSERT_EQ(5u, back.size());
    const GPSDOPMsg_t& d = back[0].u.dop;
    EXPECT_EQ(dop.ui32TimeStamp, d.ui32TimeStamp);
    EXPECT_EQ(dop.ui16ValidMask, d.ui16ValidMask);
    EXPECT_EQ(dop.ui32Value, d.ui32Value);
    EXPECT_EQ(dop.ui32CorrectedTime, d.ui32CorrectedTime);
    EXPECT_EQ(dop.ui8Value, d.ui8Value);
    EXPECT_EQ(dop.aui16Dop[5], d.aui16Dop[5]);
    // 0x103 went in, and its low byte 3 comes back.
    EXPECT_EQ(3u, d.ui32FixType);
    EXPECT_EQ(0u, d.ui32Reserved);
    const GPSPositionMsg_t& p = back[1].u.position;
    EXPECT_EQ(pos.ui32TimeStamp, p.ui32TimeStamp);
    EXPECT_EQ(pos.ui8ValidMask, p.ui8ValidMask);
    EXPECT_EQ(pos.ui32CorrectedTime, p.ui32CorrectedTime);
    EXPECT_EQ(pos.i32Longitude, p.i32Longitude);
    EXPECT_EQ(pos.i32LatitudeFine, p.i32LatitudeFine);
    EXPECT_EQ(pos.i32Altitude2, p.i32Altitude2);
    EXPECT_EQ(pos.ui32TowMillis, p.ui32TowMillis);
    // The frame carries a single time-of-week value; the seconds are computed from the
    // milliseconds on reading.
    EXPECT_EQ(pos.ui32TowMillis / 1000, p.ui32TowSeconds);
    EXPECT_EQ(0u, p.ui32FixWord);
    const GPSVelocityMsg_t& v = back[2].u.velocity;
    EXPECT_EQ(vel.ui32CorrectedTime, v.ui32CorrectedTime);
    EXPECT_EQ(vel.ai32Velocity[2], v.ai32Velocity[2]);
    EXPECT_EQ(vel.ai32Velocity[4], v.ai32Velocity[4]);
    EXPECT_EQ(vel.ui32TowMillis, v.ui32TowMillis);
    EXPECT_EQ(1u, v.ui32TowSeconds);
    EXPECT_EQ(3u, v.ui32Status);
    EXPECT_EQ(3, back[3].u.sat.ui8SatelliteCount);
    EXPECT_EQ(77u, back[3].u.sat.ui32Value);
    EXPECT_EQ(sat.aSatellites[2].ui16Value3, back[3].u.sat.aSatellites[2].ui16Value3);
    // The source had 4 in this entry, but the count of 3 ends the list before it, and the reader
    // leaves it zeroed.
    EXPECT_EQ(0u, back[3].u.sat.aSatellites[3].ui32Value1);
    const GPSTimeMsg_t& tm = back[4].u.time;
    EXPECT_EQ(time.ui32CorrectedTime, tm.ui32CorrectedTime);
    EXPECT_EQ(time.ui32TowMillis, tm.ui32TowMillis);
    EXPECT_EQ(12u, tm.ui32TowSeconds);
    EXPECT_EQ(1023u, tm.ui32Week);
    EXPECT_EQ(18u, tm.ui32UtcOffset);
    EXPECT_EQ(0u, tm.ui32UtcCalendarTime);
    const uint8_t tags[] = {VP_GPS_TAG_DOP, VP_GPS_TAG_POSITION, VP_GPS_TAG_VELOCITY, VP_GPS_TAG_SATELLITES,
                            VP_GPS_TAG_TIME};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tags[i], back[i].ui8Tag);
    }
}

TEST_F(GPS, ARecordThatNoLongerFitsWrapsWithAMarkerAndTheWalkFollows)
{
    ASSERT_EQ(0, gps.SetStringParam("VPBUFFERSIZE", "1"));  // 2 slots: 824 bytes
    for (uint32_t i = 0; i < 14; ++i) {                     // 14 x 56 = 784, 40 bytes left
        const GPSPositionMsg_t pos = Position(i);
        ASSERT_EQ(0, gps.vpGPSNewPosition(&pos));
    }
    EXPECT_EQ(0, gps.CreateVesk(100));
    EXPECT_EQ(14u, Consume(gps).size());
    // With all 14 records consumed, a further window is closed before the next store, so the start
    // of the ring is free again.
    EXPECT_EQ(0, gps.CreateVesk(200));
    const GPSPositionMsg_t last = Position(500);
    ASSERT_EQ(0, gps.vpGPSNewPosition(&last));
    // The 40 bytes left cannot take a 56-byte record, so a marker goes to offset 784 and the
    // record starts at offset 0. The walk must recognise the marker, or it would take the leftover
    // bytes for a record.
    EXPECT_EQ(VP_GPS_TAG_WRAP, gps.GetRing().pFirst[784]);
    EXPECT_EQ(56u, WriteOffset());
    EXPECT_EQ(0, gps.CreateVesk(600));
    const std::vector<GPSMsg_t> window = Consume(gps);
    ASSERT_EQ(1u, window.size());
    EXPECT_EQ(500u, window[0].u.position.ui32TimeStamp);
    // The frame is taken after the window was consumed and still holds the record: writing does
    // not depend on the reader's position.
    EXPECT_EQ(2u + 42u, Frame(gps).size());
}

TEST_F(GPS, AWindowFillingTheWholeRingIsDeliveredWhole)
{
    ASSERT_EQ(0, gps.SetStringParam("VPBUFFERSIZE", "1"));
    const GPSSatMsg_t sat = Satellites(7, 2);
    // Two records of 412 bytes fill the 824 bytes exactly, so the write position equals the start
    // again. Equal positions mean full here, and the walk must not take them for an empty ring.
    ASSERT_EQ(0, gps.vpGPSNewSat(&sat));
    ASSERT_EQ(0, gps.vpGPSNewSat(&sat));
    EXPECT_EQ(0u, WriteOffset());  // W came round to P
    EXPECT_EQ(0, gps.CreateVesk(10));
    EXPECT_EQ(2u, Consume(gps).size());
    VPDiagEvent_t event{};
    EXPECT_EQ(0, vpDiagGetEvent(&diag, &event, VP_DIAG_SENSOR_OVERFLOW));
}

TEST_F(GPS, AnOverflowDropsTheIntervalButNeverTheUnconsumedRecords)
{
    ASSERT_EQ(0, gps.SetStringParam("VPBUFFERSIZE", "1"));
    const GPSSatMsg_t sat = Satellites(1, 1);
    ASSERT_EQ(0, gps.vpGPSNewSat(&sat));  // unconsumed across the next step
    EXPECT_EQ(0, gps.CreateVesk(5));
    const GPSPositionMsg_t pos = Position(10);
    for (int i = 0; i < 7; ++i) {  // 7 x 56 = 392 fit behind the satellite record
        ASSERT_EQ(0, gps.vpGPSNewPosition(&pos));
    }
    const GPSSatMsg_t big = Satellites(11, 1);
    // 412 + 392 = 804 bytes are used. The 20 left at the end are too few, and the start is held by
    // the unconsumed record. The call still returns 0; the loss shows in the overflow flag and,
    // after the close, in the diagnostic event.
    ASSERT_EQ(0, gps.vpGPSNewSat(&big));  // fits nowhere: the record at P begins at the first slot
    EXPECT_EQ(VP_GPS_TAG_SATELLITES, gps.GetRing().pFirst[0]);
    EXPECT_EQ(1, gps.GetRing().ui8Overflow);
    EXPECT_EQ(0, gps.CreateVesk(20));
    VPDiagEvent_t event{};
    EXPECT_EQ(1, vpDiagGetEvent(&diag, &event, VP_DIAG_SENSOR_OVERFLOW));
    // The event carries the time at which the window was closed.
    EXPECT_EQ(20, event.i32FirstValue);
    const std::vector<GPSMsg_t> window = Consume(gps);
    // The seven positions had fitted into the ring, but they belong to the interval that
    // overflowed and are dropped with it.
    ASSERT_EQ(1u, window.size());  // the unconsumed satellite record only
    EXPECT_EQ(VP_GPS_TAG_SATELLITES, window[0].ui8Tag);
    EXPECT_EQ(1u, window[0].u.sat.ui32TimeStamp);
}

TEST_F(GPS, PeekAndPushBackLeaveRAndTheSecondReaderWalksFromP)
{
    const GPSPositionMsg_t a = Position(1);
    const GPSTimeMsg_t b = Time(2);
    ASSERT_EQ(0, gps.vpGPSNewPosition(&a));
    ASSERT_EQ(0, gps.vpGPSNewTime(&b));
    EXPECT_EQ(0, gps.CreateVesk(3));
    GPSMsg_t* first = nullptr;
    ASSERT_EQ(0, gps.vpGPSBufferVeskGetNext(&first, 0));
    ASSERT_NE(nullptr, first);
    // Giving back the record just fetched makes the next get return the same address.
    EXPECT_EQ(0, gps.vpBufferRewindVeskMsg(first));
    GPSMsg_t* again = nullptr;
    ASSERT_EQ(0, gps.vpGPSBufferVeskGetNext(&again, 1));
    EXPECT_EQ(first, again);
    GPSMsg_t foreign{};
    // A record that was not fetched from this ring is refused, so the read position cannot be
    // moved to a foreign address.
    EXPECT_EQ(0x901Au, NumberOf(gps.vpBufferRewindVeskMsg(&foreign)));

    vpBufferCursor cursor{};
    // The cursor starts at the beginning of the window and so delivers the position again although
    // the main reader has taken it. It keeps its own place: the main reader goes on with the time
    // record afterwards.
    ASSERT_EQ(0, gps.vpBufferGetVeskStart(&cursor));
    std::vector<uint8_t> tags;
    for (;;) {
        GPSMsg_t* record = nullptr;
        ASSERT_EQ(0, gps.vpBufferGetNextMsg(&cursor, &record));
        if (record == nullptr) {
            break;
        }
        tags.push_back(record->ui8Tag);
    }
    EXPECT_EQ((std::vector<uint8_t>{VP_GPS_TAG_POSITION, VP_GPS_TAG_TIME}), tags);
    GPSMsg_t* second = nullptr;
    ASSERT_EQ(0, gps.vpGPSBufferVeskGetNext(&second, 1));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(VP_GPS_TAG_TIME, second->ui8Tag);
    EXPECT_EQ(0x900Cu, NumberOf(gps.vpGPSBufferVeskGetNext(nullptr, 1)));
}

TEST_F(GPS, ProcessMessageTakesTypesOneToFiveOnly)
{
    const GPSPositionMsg position(Position(1));
    const TSensorMsg<GPSPositionMsg_t, 6> typeSix(Position(1));
    // The type number says position while the payload is a time record. Both have to match before
    // the payload is used as a position.
    const TSensorMsg<GPSTimeMsg_t, VP_MSG_GPS_POSITION> wrongStruct(Time(1));
    const GPSTimeMsg time(Time(2));
    EXPECT_EQ(1, gps.ProcessMessage(&position));
    EXPECT_EQ(1, gps.ProcessMessage(&time));
    EXPECT_EQ(0, gps.ProcessMessage(&typeSix));
    EXPECT_EQ(0, gps.ProcessMessage(&wrongStruct));
    EXPECT_EQ(0, gps.ProcessMessage(nullptr));
    EXPECT_EQ(-1, gps.vpBufferPutMsg(nullptr));
    // Only the two accepted messages took space: 56 bytes for the position and 44 for the time.
    EXPECT_EQ(56u + 44u, WriteOffset());
    EXPECT_EQ(0x900Cu, NumberOf(gps.vpGPSNewDOP(nullptr)));
}

TEST_F(GPS, TheTimeOfWeekRuleFollowsTheFileVersion)
{
    const uint32_t t = 345678;
    FrameBytes position;
    position.u16(1).u8(6).u32(10).u8(0x87);
    for (int i = 0; i < 7; ++i) {
        position.u32(0);
    }
    position.u32(t).u32(0);
    std::vector<GPSMsg_t> back = ReadBack(position.data, 256);
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(t, back[0].u.position.ui32TowSeconds);
    // Up to file version 256 the value counts seconds and is multiplied: 345678 becomes 345678000
    // ms. From 257 on it counts milliseconds, and the same bytes give 345 seconds.
    EXPECT_EQ(t * 1000, back[0].u.position.ui32TowMillis);
    back = ReadBack(position.data, 257);
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(t, back[0].u.position.ui32TowMillis);
    EXPECT_EQ(t / 1000, back[0].u.position.ui32TowSeconds);

    // The time form divides signed, toward zero.
    FrameBytes time;
    time.u16(1).u8(8).u32(10).u8(15).u32(0).u32(static_cast<uint32_t>(-4567)).u32(1).u32(18).u32(0);
    back = ReadBack(time.data, 257);
    ASSERT_EQ(1u, back.size());
    // -4567 / 1000 is -4. Dividing the same bits as unsigned would give 4294962.
    EXPECT_EQ(static_cast<uint32_t>(-4), back[0].u.time.ui32TowSeconds);
    EXPECT_EQ(static_cast<uint32_t>(-4567), back[0].u.time.ui32TowMillis);

    // readMessage leaves the value in the seconds field.
    VPPayloadReader reader(position.data.data() + 2, static_cast<uint32_t>(position.data.size() - 2), 0);
    GPSMsg_t record{};
    // The reader was set behind the two-byte record count. A single message comes back as
    // recorded; the conversion by file version belongs to the reading of a whole frame.
    EXPECT_EQ(0, gps.readMessage(record, reader, nullptr));
    EXPECT_EQ(t, record.u.position.ui32TowSeconds);
    EXPECT_EQ(0u, record.u.position.ui32TowMillis);
    EXPECT_EQ(56u, WriteOffset());  // and stores it
}

TEST_F(GPS, OlderFrameKindsReadIntoTheirFields)
{
    FrameBytes frame;
    frame.u16(7);
    // Kind 0 has a one-byte mask and no corrected time.
    frame.u8(0).u32(1).u8(0xFF).u8(4).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).u32(3);       // DOP, kind 0
    frame.u8(1).u32(2).u8(0x87).u32(11).u32(12).u32(13).u32(14).u32(15).u32(16).u32(17).u32(0);  // position
    // Two satellites of 11 bytes each follow the count; this kind has no 32-bit value in its
    // header, so that field reads as 0.
    frame.u8(2).u32(3).u8(1).u8(2).u32(5).u32(6).u16(7).u8(8).u32(9).u32(10).u16(11).u8(12);  // satellites
    frame.u8(3).u32(4).u8(15).u32(99).u32(1000).u32(18).u32(0);                                // time
    frame.u8(4).u32(5).u8(0xDF).u32(21).u32(22).u32(23).u32(24).u32(25).u32(26).u32(0);         // velocity
    frame.u8(5).u32(6).u16(0x3FF).u32(7).u16(0xABCD).u8(1).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).u32(0);
    frame.u8(10).u32(7).u16(0x2C7).u32(8).u32(0x12345678).u8(2).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).u32(0);
    const std::vector<GPSMsg_t> back = ReadBack(frame.data, 257);
    ASSERT_EQ(7u, back.size());
    EXPECT_EQ(0xFFu, back[0].u.dop.ui16ValidMask);
    EXPECT_EQ(4u, back[0].u.dop.ui8Value);
    EXPECT_EQ(6u, back[0].u.dop.aui16Dop[5]);
    EXPECT_EQ(3u, back[0].u.dop.ui32Status);
    EXPECT_EQ(0u, back[1].u.position.ui32CorrectedTime);
    EXPECT_EQ(11, back[1].u.position.i32Longitude);
    EXPECT_EQ(17u, back[1].u.position.ui32TowSeconds);
    // The older position kind always holds seconds: even under version 257 the value is not
    // converted, and the milliseconds stay 0.
    EXPECT_EQ(0u, back[1].u.position.ui32TowMillis);
    EXPECT_EQ(2u, back[2].u.sat.ui8SatelliteCount);
    EXPECT_EQ(0u, back[2].u.sat.ui32Value);
    EXPECT_EQ(12u, back[2].u.sat.aSatellites[1].ui8Value4);
    EXPECT_EQ(99u, back[3].u.time.ui32TowSeconds);
    EXPECT_EQ(1000u, back[3].u.time.ui32Week);
    EXPECT_EQ(18u, back[3].u.time.ui32UtcOffset);
    EXPECT_EQ(21, back[4].u.velocity.ai32Velocity[0]);
    EXPECT_EQ(26u, back[4].u.velocity.ui32TowSeconds);
    // Bit 9 is cleared on reading these older kinds: 0x3FF becomes 0x1FF here, and 0x2C7 becomes
    // 0xC7 for kind 10.
    EXPECT_EQ(0x1FFu, back[5].u.dop.ui16ValidMask);
    EXPECT_EQ(0xABCDu, back[5].u.dop.ui32Value);
    EXPECT_EQ(7u, back[5].u.dop.ui32CorrectedTime);
    // Kind 10 carries this value with 32 bits, kind 5 with 16. Bit 8 of the mask is clear here and
    // the value is kept all the same, unlike in kind 11.
    EXPECT_EQ(0x12345678u, back[6].u.dop.ui32Value);
    EXPECT_EQ(0xC7u, back[6].u.dop.ui16ValidMask);
}

TEST_F(GPS, AKindElevenRecordWithoutMaskBitEightReadsFieldThreeAsZero)
{
    FrameBytes frame;
    frame.u16(2);
    // 0x2C7 has bit 8 clear, so 0xDEAD is read and discarded; its four bytes must still be stepped
    // over for the closing 3 to land in the fix type. 0x1C7 in the next record has the bit set.
    frame.u8(11).u32(1).u16(0x2C7).u32(0).u32(0xDEAD).u8(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u32(0).u8(3);
    frame.u8(11).u32(2).u16(0x1C7).u32(0).u32(0xBEEF).u8(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u32(0).u8(2);
    const std::vector<GPSMsg_t> back = ReadBack(frame.data);
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(0u, back[0].u.dop.ui32Value);
    EXPECT_EQ(3u, back[0].u.dop.ui32FixType);
    EXPECT_EQ(0xBEEFu, back[1].u.dop.ui32Value);
}

TEST_F(GPS, SatelliteCountsAboveThirtyTwoKeepThirtyTwoEntries)
{
    const GPSSatMsg_t sat = Satellites(1, 40);
    ASSERT_EQ(0, gps.vpGPSNewSat(&sat));
    EXPECT_EQ(0, gps.CreateVesk(1));
    const std::vector<uint8_t> frame = Frame(gps);
    // The count is cut to 32 when writing, so the frame has 2 + 11 + 352 = 365 bytes and names a
    // count that matches its entries.
    ASSERT_EQ(2u + 11u + 11u * 32u, frame.size());
    EXPECT_EQ(32, frame[2 + 10]);

    // A recorded count of 40 with its 40 entries: 32 kept, the rest stepped over.
    FrameBytes big;
    big.u16(2).u8(7).u32(1).u8(1).u32(2).u8(40);
    for (uint32_t i = 0; i < 40; ++i) {
        big.u32(i).u32(i).u16(i).u8(i);
    }
    // A record behind the oversized list shows that the 8 surplus entries, 88 bytes, were passed
    // over; otherwise its kind byte would be looked for in the middle of them.
    big.u8(8).u32(9).u8(15).u32(0).u32(5000).u32(3).u32(18).u32(0);
    const std::vector<GPSMsg_t> back = ReadBack(big.data);
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(32u, back[0].u.sat.ui8SatelliteCount);
    EXPECT_EQ(31u, back[0].u.sat.aSatellites[31].ui32Value1);
    EXPECT_EQ(5000u, back[1].u.time.ui32TowMillis);
}

TEST_F(GPS, BadFramesFailCleanlyAndKeepTheEarlierRecords)
{
    struct Row {
        const char* what;
        std::vector<uint8_t> frame;
    };
    FrameBytes unknownKind;
    // Each of the three frames announces two records and starts with a sound time record, so there
    // is something to keep when the second one fails.
    unknownKind.u16(2).u8(8).u32(9).u8(15).u32(0).u32(5000).u32(3).u32(18).u32(0).u8(12);
    FrameBytes shortFrame;
    // The position breaks off after its time stamp.
    shortFrame.u16(2).u8(8).u32(9).u8(15).u32(0).u32(5000).u32(3).u32(18).u32(0).u8(6).u32(1);
    FrameBytes shortEntries;  // satellite count reaching past the frame
    shortEntries.u16(2).u8(8).u32(9).u8(15).u32(0).u32(5000).u32(3).u32(18).u32(0).u8(7).u32(1).u8(1).u32(2).u8(60);
    const Row rows[] = {{"kind 12", unknownKind.data}, {"short", shortFrame.data}, {"entries", shortEntries.data}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VPGPS other;
        ASSERT_EQ(0, Make(other));
        EXPECT_EQ(0x900Fu, NumberOf(Read(other, row.frame)));
        EXPECT_EQ(0, other.CreateVesk(0));
        // The error does not undo what was read before it: the time record is in the ring and can
        // be consumed.
        EXPECT_EQ(1u, Consume(other).size());
        EXPECT_EQ(0, other.Destroy());
    }
    // One byte is not even enough for the record count.
    EXPECT_EQ(0x900Fu, NumberOf(Read(gps, {1})));
}

TEST_F(GPS, RestoreRuntimeEmptiesTheRingInEveryCase)
{
    const GPSPositionMsg_t pos = Position(1);
    RawMemBuffer counter;
    uint16_t bytes = 0;
    // The uncreated buffer again serves to measure; the size it yields creates the real image.
    ASSERT_EQ(0, gps.SaveRuntime(1, &counter, &bytes, 257));
    ASSERT_EQ(3, bytes);
    RawMemBuffer image;
    ASSERT_EQ(0, image.Create(&ctx.utilities, 1, bytes));
    ASSERT_EQ(0, gps.SaveRuntime(1, &image, &bytes, 257));
    const std::vector<uint8_t> block(image.GetBlock(), image.GetBlock() + bytes);
    // A version byte of 0, then the 16 ring entries as a 16-bit number with the low byte first.
    EXPECT_EQ((std::vector<uint8_t>{0, 16, 0}), block);

    ASSERT_EQ(0, gps.vpGPSNewPosition(&pos));
    EXPECT_EQ(0, gps.CreateVesk(1));
    RawMemBuffer same;
    ASSERT_EQ(0, same.Assign(&ctx.utilities, block.data(), 3));
    // The stored entry count equals the current one, so no resizing is needed, and still the
    // waiting record has to disappear.
    EXPECT_EQ(0, gps.RestoreRuntime(&same));
    EXPECT_TRUE(Consume(gps).empty());
    EXPECT_EQ(16, gps.GetRing().ui16Entries);

    // Stored anew, so that the rejected image below also finds a ring that is not empty.
    ASSERT_EQ(0, gps.vpGPSNewPosition(&pos));
    const uint8_t wrong[] = {1, 16, 0};
    RawMemBuffer bad;
    ASSERT_EQ(0, bad.Assign(&ctx.utilities, wrong, 3));
    UnlistedErrors errors;
    EXPECT_EQ(0x900Fu, NumberOf(gps.RestoreRuntime(&bad)));
    ASSERT_FALSE(errors.entries().empty());
    EXPECT_EQ("Invalid GPS Runtime Version", errors.entries().back().text);
    // The ring is emptied even though the version was refused: a caller cannot count on the old
    // records after a failed restore.
    EXPECT_EQ(0u, WriteOffset());
}

TEST_F(GPS, StoresFromAnotherThreadWhileWindowsCloseStayInOrder)
{
    std::atomic<bool> done{false};
    std::thread producer([&] {
        // At most 3000 positions and 428 satellite records are stored. The return codes are
        // ignored because an overflow may drop records here; the case checks the order and the
        // upper bound, not completeness.
        for (uint32_t i = 1; i <= 3000; ++i) {
            const GPSPositionMsg_t pos = Position(i);
            (void)gps.vpGPSNewPosition(&pos);
            if (i % 7 == 0) {
                const GPSSatMsg_t sat = Satellites(i, 4);
                (void)gps.vpGPSNewSat(&sat);
            }
        }
        done = true;
    });
    uint32_t last = 0;
    size_t seen = 0;
    // The lambda returns nothing, as the fatal assertions inside require; such a failure ends this
    // step alone.
    auto step = [&](uint32_t time) {
        EXPECT_EQ(0, gps.CreateVesk(time));
        // Only the record's own bytes are read: the rest of its slot may be free ring space
        // that the producer is writing.
        for (;;) {
            GPSMsg_t* record = nullptr;
            ASSERT_EQ(0, gps.vpGPSBufferVeskGetNext(&record, 1));
            if (record == nullptr) {
                break;
            }
            // Not strictly greater, since a satellite record repeats the stamp of the position
            // before it. The stamp is read through the position member for both kinds, which
            // relies on it having the same place in each.
            EXPECT_GE(record->u.position.ui32TimeStamp, last);
            last = record->u.position.ui32TimeStamp;
            ++seen;
        }
    };
    for (uint32_t time = 0; !done; ++time) {
        step(time);
    }
    // Joined before the final steps, so that no store can run beside them and the last records are
    // complete.
    producer.join();
    step(1);  // the window of the last stores
    step(2);
    EXPECT_GT(seen, 0u);
    EXPECT_LE(seen, 3000u + 3000u / 7u);
}

}  // namespace
