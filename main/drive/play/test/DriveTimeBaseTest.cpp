#include "drive/play/PositioningListener.h"

#include <gtest/gtest.h>

namespace pos::drive {
namespace {

// A record's drive time: from the recording's GNSS time when it is stamped with it, else from the
// replay's time base at the play's speed over the time base's own rate.
TEST(DriveTimeBase, CountsTheDriveTimeOfAStampInItsClock)
{
    constexpr std::uint64_t kStart = 1797424300000000000u / 1000u;
    constexpr std::uint64_t kGnssEpoch = 1700000000000000u;
    struct Case {
        double speed;
        double rate;
        std::uint64_t stampUs;
        double driveMs;
    };
    const Case cases[] = {
        {1.0, 1.0, kStart + 2500000u, 2500.0},
        {10.0, 1.0, kStart + 250000u, 2500.0},    // the play's time base at real time
        {10.0, 10.0, kStart + 2500000u, 2500.0},  // the time base runs with the play
        {50.0, 10.0, kStart + 500000u, 2500.0},
        {10.0, 10.0, kGnssEpoch + 4000000u, 4000.0},  // the recording's GNSS time, at any speed
    };
    for (const Case& c : cases) {
        const DriveTimeBase base{kStart, c.speed, kGnssEpoch, 170000u, c.rate};
        EXPECT_DOUBLE_EQ(base.driveMs(c.stampUs), c.driveMs) << "speed " << c.speed << ", rate " << c.rate;
    }
}

}  // namespace
}  // namespace pos::drive
