/*
 * Checks the parsing of the replay settings and the scaling of realtime, both as pure functions:
 * the current time is passed in, so no clock or environment variable is involved. The first test
 * runs a table of accepted and refused settings; the second feeds parsed rates into scaledNs and
 * compares readings at, after and before the origin.
 */
#include "ara/time/detail/time_rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace ara::time::detail {
namespace {

// Stands in for the first realtime reading, and is the origin expected wherever a rate is taken
// without one.
constexpr std::int64_t kNow = 1797424379557837349;

TEST(TimeRate, SettingsGiveTheRateAndOriginOrAreRefusedWithTheirReason)
{
    // For refused rows expectedOrigin is not compared, since at rate 1 the origin has no influence
    // on the reading.
    struct Case {
        const char* rate;
        const char* origin;
        double expectedRate;
        std::int64_t expectedOrigin;
        bool refused;
    };
    // The second row shows that an empty rate makes the origin \"5\" irrelevant. 0.01 and 1000 are
    // the inclusive ends of the range, with 0.0099 and 1001 just outside. The twenty-digit origin
    // overflows strtoll and is refused through ERANGE.
    const Case cases[] = {
        {nullptr, nullptr, 1.0, kNow, false},
        {"", "5", 1.0, kNow, false},
        {"10", "1797424300000000000", 10.0, 1797424300000000000, false},
        {"2.5", nullptr, 2.5, kNow, false},  // no origin: the first reading
        {"1000", "0", 1000.0, 0, false},
        {"0.01", nullptr, 0.01, kNow, false},
        {"0.0099", nullptr, 1.0, 0, true},
        {"1e-20", nullptr, 1.0, 0, true},  // its sleeps and stamps would leave 64 bits
        {"1e300", nullptr, 1.0, 0, true},
        {"0", nullptr, 1.0, 0, true},
        {"-3", nullptr, 1.0, 0, true},
        {"1001", nullptr, 1.0, 0, true},
        {"10x", nullptr, 1.0, 0, true},
        {"nan", nullptr, 1.0, 0, true},
        {"inf", nullptr, 1.0, 0, true},
        {"10", "later", 1.0, 0, true},
        {"10", "-1", 1.0, 0, true},
        {"10", "99999999999999999999", 1.0, 0, true},
    };
    for (const Case& c : cases) {
        const TimeRate r = parseTimeRate(c.rate, c.origin, kNow);
        const std::string label = std::string(c.rate ? c.rate : "(unset)") + " / " + (c.origin ? c.origin : "(unset)");
        EXPECT_EQ(r.rate, c.expectedRate) << label;
        EXPECT_EQ(!r.error.empty(), c.refused) << label << ": " << r.error;
        if (!c.refused) {
            EXPECT_EQ(r.originNs, c.expectedOrigin) << label;
        }
    }
}

TEST(TimeRate, TheTimeBaseRunsAtTheRateFromTheOriginAndStaysInRange)
{
    const TimeRate real = parseTimeRate(nullptr, nullptr, kNow);
    EXPECT_EQ(scaledNs(real, kNow + 123), kNow + 123);

    // With an origin given, the third argument does not matter; that is why the later parse with 0
    // must produce the same readings.
    const TimeRate tenfold = parseTimeRate("10", "1797424300000000000", kNow);
    EXPECT_EQ(scaledNs(tenfold, 1797424300000000000), 1797424300000000000);
    // 100 ms of realtime after the origin become 1 s: 100000000 * 10 = 1000000000. The distance is
    // small enough to be exact as a double, so the comparison can be exact too.
    EXPECT_EQ(scaledNs(tenfold, 1797424300000000000 + 100000000), 1797424300000000000 + 1000000000);
    // Before the origin the time base runs back at the same rate.
    EXPECT_EQ(scaledNs(tenfold, 1797424300000000000 - 1000), 1797424300000000000 - 10000);
    // Microsecond stamps of two processes with the same settings agree.
    EXPECT_EQ(scaledNs(tenfold, kNow) / 1000, scaledNs(parseTimeRate("10", "1797424300000000000", 0), kNow) / 1000);

    // kNow times 1000 is about 1.8e21, far above the 64-bit maximum of about 9.2e18, so this
    // reading comes from the clamp in scaledNs.
    const TimeRate fastFromZero = parseTimeRate("1000", "0", kNow);
    EXPECT_GT(scaledNs(fastFromZero, kNow), kNow);
    EXPECT_LE(scaledNs(fastFromZero, kNow), std::numeric_limits<std::int64_t>::max());
    EXPECT_GE(scaledNs(fastFromZero, 0), 0);
}

}  // namespace
}  // namespace ara::time::detail
