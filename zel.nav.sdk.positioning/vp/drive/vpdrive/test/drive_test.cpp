// The seeded drive: equal seeds give equal messages, and the messages are filled as the framework
// fills them, through the outage, the stop and the reversing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vpdrive/drivegenerator.h"
#include "zel/pos/vp/camerasensor.h"
#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vppressure.h"

namespace {

using vpdrive::Drive;
using vpdrive::DriveConfig;
using vpdrive::DriveMessage;

// Generated once with the default configuration and shared by the tests; it is const, so no test
// can change what another sees. Tests that need other settings generate their own drive.
const Drive& standardDrive()
{
    static const Drive drive = vpdrive::generateDrive();
    return drive;
}

TEST(Drive, TheSameSeedGivesTheSameMessages)
{
    DriveConfig config;
    config.durationMs = 20000;
    const Drive a = vpdrive::generateDrive(config);
    const Drive b = vpdrive::generateDrive(config);
    ASSERT_EQ(a.messages.size(), b.messages.size());
    // Comparing the raw bytes covers every field of every message type; the asserts stop at the
    // first difference, whose index is printed.
    for (size_t i = 0; i < a.messages.size(); ++i) {
        ASSERT_EQ(a.messages[i].type, b.messages[i].type) << i;
        ASSERT_EQ(a.messages[i].bytes, b.messages[i].bytes) << i;
    }
    // Another seed may change only the contents, not the number of messages, and a single
    // differing message is enough.
    config.seed = 2;
    const Drive c = vpdrive::generateDrive(config);
    ASSERT_EQ(a.messages.size(), c.messages.size());
    bool differs = false;
    for (size_t i = 0; i < a.messages.size(); ++i) {
        differs = differs || a.messages[i].bytes != c.messages[i].bytes;
    }
    EXPECT_TRUE(differs);
}

TEST(Drive, MessagesComeInTimeOrderAtTheirRates)
{
    const Drive& drive = standardDrive();
    // Equal time stamps are allowed: the messages of one step share theirs, and is_sorted fails
    // only when a stamp goes back.
    EXPECT_TRUE(std::is_sorted(drive.messages.begin(), drive.messages.end(),
                               [](const DriveMessage& a, const DriveMessage& b) { return a.timeStamp < b.timeStamp; }));
    const size_t steps = drive.truth.size();
    // 120 s in steps of 100 ms, plus the state at the start: 120000 / 100 + 1. Each step has one
    // pulse message per wheel, and the GNSS messages and the temperature come once a second, 120 +
    // 1 = 121 times.
    EXPECT_EQ(1201u, steps);
    EXPECT_EQ(4 * steps, vpdrive::countMessages(drive, VP_MSG_DIFF_SPEED_PULSE));
    EXPECT_EQ(steps, vpdrive::countMessages(drive, VP_MSG_ANGULAR_VELOCITY));
    EXPECT_EQ(steps, vpdrive::countMessages(drive, VP_MSG_PRESSURE));
    EXPECT_EQ(steps, vpdrive::countMessages(drive, VP_MSG_CAMERA));
    for (uint16_t type : {VP_MSG_GPS_DOP, VP_MSG_GPS_POSITION, VP_MSG_GPS_SATELLITES, VP_MSG_GPS_TIME,
                          VP_MSG_GPS_VELOCITY, VP_MSG_TEMPERATURE}) {
        EXPECT_EQ(121u, vpdrive::countMessages(drive, type)) << type;
    }
}

// Converts each message of a short drive and checks that type and time stamp survive both the
// conversion and a clone. A type without a conversion must give a null pointer rather than a
// message of the wrong kind.
TEST(Drive, EveryMessageBecomesAnEngineSensorMessage)
{
    DriveConfig config;
    config.durationMs = 2000;
    const Drive drive = vpdrive::generateDrive(config);
    for (const DriveMessage& m : drive.messages) {
        std::unique_ptr<ISensorMessage> message = vpdrive::toSensorMessage(m);
        ASSERT_NE(nullptr, message) << m.type;
        EXPECT_EQ(m.type, message->getMsgType());
        EXPECT_EQ(m.timeStamp, message->getTimeStamp());
        std::unique_ptr<ISensorMessage> copy(message->clone());
        EXPECT_EQ(m.timeStamp, copy->getTimeStamp());
    }
    DriveMessage unknown;
    unknown.type = VP_MSG_CALC_POSITION;
    EXPECT_EQ(nullptr, vpdrive::toSensorMessage(unknown));
}

TEST(Drive, GnssMasksAndStatusWithAndWithoutAFix)
{
    const Drive& drive = standardDrive();
    int withFix = 0;
    int withoutFix = 0;
    for (const DriveMessage& m : drive.messages) {
        // Time stamps start at 10000, so the outage from 40 s to 52 s of the drive is [50000,
        // 62000). The end is exclusive: a message stamped 62000 has its fix back.
        const bool outage = m.timeStamp >= 10000 + 40000 && m.timeStamp < 10000 + 52000;
        const uint32_t status = outage ? VP_GPS_STATUS_NO_FIX : VP_GPS_STATUS_FIX;
        switch (m.type) {
        case VP_MSG_GPS_POSITION: {
            const auto pos = m.as<GPSPositionMsg_t>();
            // The valid mask is the same with and without a fix; the loss shows in the status and
            // the fix word.
            EXPECT_EQ(0xC7, pos.ui8ValidMask);
            EXPECT_EQ(status, pos.ui32Status);
            EXPECT_EQ(outage ? 0u : VP_GPS_FIX_WORD, pos.ui32FixWord);
            // The coarse longitude is the fine one cut off by integer division, not rounded, and
            // the seconds of the week follow from the milliseconds in the same way.
            EXPECT_EQ(pos.i32LongitudeFine / 100, pos.i32Longitude);
            EXPECT_EQ(pos.ui32TowMillis / 1000, pos.ui32TowSeconds);
            EXPECT_EQ(m.timeStamp - 50, pos.ui32CorrectedTime);
            (outage ? withoutFix : withFix)++;
            break;
        }
        case VP_MSG_GPS_VELOCITY:
            EXPECT_EQ(0xDF, m.as<GPSVelocityMsg_t>().ui8ValidMask);
            EXPECT_EQ(status, m.as<GPSVelocityMsg_t>().ui32Status);
            break;
        case VP_MSG_GPS_TIME:
            EXPECT_EQ(15, m.as<GPSTimeMsg_t>().ui8ValidMask);
            EXPECT_EQ(VP_GPS_UTC_OFFSET, m.as<GPSTimeMsg_t>().ui32UtcOffset);
            EXPECT_EQ(status, m.as<GPSTimeMsg_t>().ui32Status);
            break;
        case VP_MSG_GPS_DOP: {
            const auto dop = m.as<GPSDOPMsg_t>();
            // Either mask is accepted; they differ only in bit 0x10.
            EXPECT_TRUE(dop.ui16ValidMask == 0x2C7 || dop.ui16ValidMask == 0x2D7);
            EXPECT_EQ(outage ? 0u : 3u, dop.ui32FixType);
            EXPECT_EQ(status, dop.ui32Status);
            break;
        }
        default:
            break;
        }
    }
    // Twelve seconds of outage at one position a second, and 121 - 12 = 109 with a fix. The counts
    // also prove that the loop met position messages at all.
    EXPECT_EQ(12, withoutFix);
    EXPECT_EQ(109, withFix);
}

TEST(Drive, GnssFollowsTheTruthWithinItsNoise)
{
    const Drive& drive = standardDrive();
    size_t step = 0;
    for (const DriveMessage& m : drive.messages) {
        if (m.type != VP_MSG_GPS_POSITION || m.as<GPSPositionMsg_t>().ui32Status != 0) {
            continue;
        }
        // The index only moves forward, which relies on messages in time order and on each
        // position carrying exactly the time stamp of a truth step; a stamp between two steps
        // would run past the end.
        while (drive.truth[step].timeStamp != m.timeStamp) {
            ++step;
        }
        const auto pos = m.as<GPSPositionMsg_t>();
        // Both limits are about 22 m on the ground: at latitude 48 a unit of longitude is only two
        // thirds of a unit of latitude, so the longitude gets the larger number.
        EXPECT_LT(std::abs(pos.i32Latitude - drive.truth[step].lat), 20);  // about 20 m
        EXPECT_LT(std::abs(pos.i32Longitude - drive.truth[step].lon), 30);
    }
}

TEST(Drive, AStopAndReversingAtTheEnd)
{
    const Drive& drive = standardDrive();
    uint32_t stoppedMs = 0;
    bool moved = false;
    // Leaves out the last 40 steps (4 s), where the drive slows down and reverses. Standstill
    // counts only once the vehicle has been faster than 10 m/s, so waiting at the start is not
    // taken for the stop; each step adds 100 ms.
    for (size_t i = 1; i + 40 < drive.truth.size(); ++i) {
        moved = moved || drive.truth[i].speed > 10.0;
        if (moved && drive.truth[i].speed == 0.0) {
            stoppedMs += 100;
        }
    }
    EXPECT_GE(stoppedMs, 5000u);
    EXPECT_LT(drive.truth.back().speed, 0.0);
    // The last step before the excluded ones: the vehicle is moving forward again after the stop.
    EXPECT_GT(drive.truth[drive.truth.size() - 41].speed, 0.0);

    // Reversing sets the direction byte of all four wheels.
    int backwards = 0;
    for (const DriveMessage& m : drive.messages) {
        // The comparison is strict, so 2000 ms hold exactly 20 steps, each with one message for
        // each of four wheels: 80 direction bytes of 1.
        if (m.type == VP_MSG_DIFF_SPEED_PULSE && m.timeStamp > drive.truth.back().timeStamp - 2000) {
            backwards += m.as<DiffSpeedPulseMsg_t>().ui8Direction;
        }
    }
    EXPECT_EQ(4 * 20, backwards);
}

TEST(Drive, WheelPulsesFromTheDistancePerPulseAndTheTrack)
{
    DriveConfig config;
    config.durationMs = 110000;  // to the end of link 5
    config.route = {1, 2, 3, 5};
    // A distance beyond the route means no stop, equal start and end times mean no outage, and
    // without reversing the pulses can be summed and compared with the distance driven.
    config.stopAtDistance = 1e9;
    config.outageStartMs = config.outageEndMs = 0;
    config.reverseDurationMs = 0;
    const Drive drive = vpdrive::generateDrive(config);
    // Indexed by the wheel number 1 to 4, slot 0 unused; the asserts below keep the index inside
    // the array.
    long pulses[5] = {};
    for (const DriveMessage& m : drive.messages) {
        if (m.type == VP_MSG_DIFF_SPEED_PULSE) {
            const auto wheel = m.as<DiffSpeedPulseMsg_t>();
            ASSERT_GE(wheel.ui32WheelIndex, 1u);
            ASSERT_LE(wheel.ui32WheelIndex, 4u);
            EXPECT_EQ(0u, wheel.ui32StatusCode);
            pulses[wheel.ui32WheelIndex] += wheel.i32PulseCount;
        }
    }
    // Distance driven in cm over 2 cm per pulse; in the left turn at the corner (east to north)
    // the right wheels roll further by track x pi / 2.
    double driven = 0;
    for (size_t i = 1; i < drive.truth.size(); ++i) {
        // Metres per second over a step of 0.1 s, times 100 for centimetres. The sum starts at
        // sample 1, since sample 0 has no step before it.
        driven += drive.truth[i].speed * 0.1 * 100.0;
    }
    // Wheel 1 is on the left and wheel 2 on the right, so their mean is the path of the vehicle's
    // centre, in which the extra way of the turn cancels out.
    const double mean = (pulses[1] + pulses[2]) / 2.0;
    EXPECT_NEAR(driven / config.distancePerPulse, mean, 3.0);
    // With a track of 160 cm and 2 cm per pulse: 160 x 1.5708 / 2, about 126 pulses more on the
    // right.
    const double turnPulses = 160.0 * 3.14159265 / 2.0 / config.distancePerPulse;
    EXPECT_NEAR(turnPulses, pulses[2] - pulses[1], 3.0);
    // Wheels 3 and 4 repeat the left and right side exactly.
    EXPECT_EQ(pulses[1], pulses[3]);
    EXPECT_EQ(pulses[2], pulses[4]);
}

TEST(Drive, PressureAndCameraFrames)
{
    const Drive& drive = standardDrive();
    int32_t first = 0;
    int32_t highest = 0;
    bool seen = false;
    for (const DriveMessage& m : drive.messages) {
        if (m.type == VP_MSG_PRESSURE) {
            const auto p = m.as<PressureMsg_t>();
            if (!seen) {
                first = p.i32Altitude;
                seen = true;
            }
            highest = std::max(highest, p.i32Altitude);
            // The upper limit is the standard pressure at sea level in Pa; at about 520 m the
            // pressure must be below it.
            EXPECT_GT(p.ui32Pressure, 90000u);
            EXPECT_LT(p.ui32Pressure, 101325u);
        }
        if (m.type == VP_MSG_CAMERA) {
            const auto frame = m.as<zel::pos::vp::CameraSensorMsg_t>();
            EXPECT_EQ(0u, frame.ui32StatusCode);
            EXPECT_EQ(1, frame.aLines[0].ui8Code1);
            // The fourth line slot is empty, which takes both the NONE code and the value 255.
            EXPECT_EQ(zel::pos::vp::CAMERA_CODE1_NONE, frame.aLines[3].ui8Code1);
            EXPECT_EQ(255, frame.aLines[3].ui8Value6);
        }
    }
    // The altitude is in cm and the first one is exact. Link 2 is 400 units long, about 298 m, and
    // 30 per mille of that is 894 cm; the 30 cm of tolerance apply to the highest value only.
    EXPECT_EQ(52000, first);
    // Link 2 climbs 30 per mille over about 300 m: about 9 m.
    EXPECT_NEAR(52000 + 894, highest, 30);
}

}  // namespace

namespace {

// A vehicle turns at the corner at node 4 on an arc at corner speed, not on the spot: the heading
// changes by a few degrees a step and the wheels and gyro see a yaw rate a car can have.
TEST(Drive, TheCornerIsDrivenOnAnArcAtCornerSpeed)
{
    DriveConfig config;
    config.route = {1, 2, 3, 5};
    // No stop and no reversing, so the corner is the only place where heading and speed are shaped
    // by a turn.
    config.stopAtDistance = 1e9;
    config.reverseDurationMs = 0;
    const Drive drive = vpdrive::generateDrive(config);
    double largestStep = 0;
    double cornerSpeed = 0;
    double turned = 0;
    for (size_t i = 1; i < drive.truth.size(); ++i) {
        double step = (drive.truth[i].heading - drive.truth[i - 1].heading) / 1000.0;
        // Takes the shorter way round across north: from 1 to 359 degrees the raw difference is
        // 358, and subtracting 360 leaves -2.
        step -= 360.0 * std::round(step / 360.0);
        largestStep = std::max(largestStep, std::fabs(step));
        turned += step;
        // More than 0.5 degrees in 100 ms counts as turning, which keeps the speed on the
        // straights out of the maximum. If no step turned, cornerSpeed would stay 0 and fail the
        // lower limit below.
        if (std::fabs(step) > 0.5) {
            cornerSpeed = std::max(cornerSpeed, drive.truth[i].speed);
        }
    }
    EXPECT_NEAR(-90.0, turned, 0.5);   // east to north
    EXPECT_LT(largestStep, 9.0);       // below 90 degrees per second
    EXPECT_GT(cornerSpeed, 3.0);
    EXPECT_LT(cornerSpeed, 6.0);
    for (const DriveMessage& m : drive.messages) {
        if (m.type == VP_MSG_ANGULAR_VELOCITY) {
            // The same limit as above seen by the gyro, 90 degrees per second in millidegrees. The
            // field is unsigned but carries a signed rate, so without the cast a negative one
            // would appear as a huge positive number.
            EXPECT_LT(std::abs(static_cast<int32_t>(m.as<AngVelMsg_t>().ui32Value)), 90000);
        }
    }
}

}  // namespace
