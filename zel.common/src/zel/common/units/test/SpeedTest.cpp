// Speed: range check, km/h and mph rounding, printing and reading.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "UnitTestHelpers.h"
#include "zel/common/units/Speed.h"

namespace zel::common::units {
namespace {

using unittest::printed;
using unittest::rangeErrorMessage;
using unittest::ReadCase;

// Pins down a speed counted in centimetres per second and limited to 50000000 either way. The
// tests follow a value from construction in a unit, through rounding and reading back, to its
// printed and parsed text. Conversions to and from km/h round to the nearest whole number, while
// m/s truncates, so the expected numbers depend on the unit.
TEST(SpeedTest, RangeCheck) {
    EXPECT_EQ(50000000, Speed(50000000).getCount());
    EXPECT_EQ("Speed: Min:-50000000 Max: 50000000 Value:  50000001cm/s",
              rangeErrorMessage([] { Speed s(50000001); }));
    // The rejection fits a whole factor of 28 cm/s per km/h: 1785715 * 28 = 50000020, just over
    // the limit.
    EXPECT_EQ("Speed: Min:-50000000 Max: 50000000 Value:  1785715km/h",
              rangeErrorMessage([] { Speed s(1785715, eSpeedUnit::KilometerPerHour); }));
    EXPECT_EQ("Speed: Min:-50000000 Max: 50000000 Value:  -50000001cm/s",
              rangeErrorMessage([] { Speed(-50000000) - Speed(1); }));
}

struct KmhCase {
    std::int32_t kmh;
    std::int32_t count;
};

// googletest finds this overload by argument-dependent lookup and uses it to show the parameter of
// a case; otherwise it would print the raw bytes.
void PrintTo(const KmhCase& c, std::ostream* os) { *os << c.kmh << " km/h"; }

class KilometresPerHour : public ::testing::TestWithParam<KmhCase> {};

// 100 km/h is 2777.78 cm/s and becomes 2778, which reads back as 100.008 and so as 100. Negative
// values mirror this: -27.78 becomes -28.
TEST_P(KilometresPerHour, RoundHalfAwayFromZero) {
    EXPECT_EQ(GetParam().count, Speed(GetParam().kmh, eSpeedUnit::KilometerPerHour).getCount());
    EXPECT_EQ(GetParam().kmh, Speed(GetParam().count).getValue(eSpeedUnit::KilometerPerHour));
}

INSTANTIATE_TEST_SUITE_P(Table, KilometresPerHour,
                         ::testing::Values(KmhCase{100, 2778}, KmhCase{-1, -28}, KmhCase{1, 28},
                                           KmhCase{0, 0}, KmhCase{-100, -2778}));

TEST(SpeedTest, ReadBackRounding) {
    // One cm/s is 0.036 km/h, so 139 is 5.004 and 153 is 5.508, on either side of the rounding
    // step.
    EXPECT_EQ(5, Speed(139).getValue(eSpeedUnit::KilometerPerHour));
    EXPECT_EQ(6, Speed(153).getValue(eSpeedUnit::KilometerPerHour));
    EXPECT_EQ(-6, Speed(-153).getValue(eSpeedUnit::KilometerPerHour));
    EXPECT_EQ(1, Speed(14).getValue(eSpeedUnit::KilometerPerHour)) << "0.504 km/h";
    EXPECT_EQ(0, Speed(13).getValue(eSpeedUnit::KilometerPerHour)) << "0.468 km/h";
}

TEST(SpeedTest, MilesPerHourAndMetresPerSecond) {
    EXPECT_EQ(4470, Speed(100, eSpeedUnit::MilePerHour).getCount());
    EXPECT_EQ(-4470, Speed(-100, eSpeedUnit::MilePerHour).getCount());
    // At the exact 44.704 cm/s per mph, 4470 is 99.99 mph, so truncating with that factor would
    // give 99.
    EXPECT_EQ(100, Speed(4470).getValue(eSpeedUnit::MilePerHour));
    EXPECT_EQ(-100, Speed(-4470).getValue(eSpeedUnit::MilePerHour));
    EXPECT_EQ(250, Speed(250).getValue(eSpeedUnit::CentimeterPerSecond));
    // Metres per second truncate: 2.5 gives 2.
    EXPECT_EQ(2, Speed(250).getValue(eSpeedUnit::MeterPerSecond));
    EXPECT_EQ(700, Speed(7, eSpeedUnit::MeterPerSecond).getCount());
}

TEST(SpeedTest, PrintsKilometresPerHourOnlyAboveFive) {
    EXPECT_EQ("138 cm/s", printed(Speed(138)));
    // 139 cm/s is 5.004 km/h but rounds to 5, so the choice of unit rests on the rounded value,
    // which must exceed 5 in magnitude.
    EXPECT_EQ("139 cm/s", printed(Speed(139)));
    EXPECT_EQ("6 km/h", printed(Speed(153)));
    EXPECT_EQ("-6 km/h", printed(Speed(-153)));
    EXPECT_EQ("-139 cm/s", printed(Speed(-139)));
}

TEST(SpeedTest, UnitSymbols) {
    std::ostringstream text;
    text << eSpeedUnit::MilePerHour << ' ' << eSpeedUnit::MeterPerSecond << ' '
         << static_cast<eSpeedUnit>(3);
    EXPECT_EQ("mph m/s ???", text.str());
}

class SpeedReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SpeedReading, GivesTheCount) { unittest::expectReads<Speed>(GetParam()); }

// Text without a unit is taken as km/h. "100 mph" also gives the km/h count 2778, not the 4470 of
// the MilePerHour constructor. A count read in cm/s is truncated, so 42.9 gives 42.
INSTANTIATE_TEST_SUITE_P(Words, SpeedReading,
                         ::testing::Values(ReadCase{"100 km/h", 2778}, ReadCase{"100", 2778},
                                           ReadCase{"-1 kmh", -28}, ReadCase{"12.5 m/s", 1250},
                                           ReadCase{"42.9 cm/s", 42}, ReadCase{"100 mph", 2778}));

TEST(SpeedTest, ReadingOutOfRangeThrows) {
    Speed s(5);
    std::istringstream in("500001 m/s");
    // The message gives the converted count in cm/s, not the 500001 m/s that was read, and the old
    // value stays.
    EXPECT_EQ("Speed: Min:-50000000 Max: 50000000 Value:  50000100cm/s",
              rangeErrorMessage([&] { in >> s; }));
    EXPECT_EQ(5, s.getCount());
}

}  // namespace
}  // namespace zel::common::units
