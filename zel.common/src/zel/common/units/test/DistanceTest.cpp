// Distance: range checks, conversions, printing and reading.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "UnitTestHelpers.h"
#include "zel/common/units/Distance.h"

namespace zel::common::units {
namespace {

using unittest::printed;
using unittest::rangeErrorMessage;
using unittest::ReadCase;
using DistanceCase = unittest::UnitCase<eDistanceUnit>;

// Pins down a distance counted in centimetres and limited to the range from -2000000000 to
// 2000000000. Actions expected to fail run as lambdas through rangeErrorMessage, which turns the
// thrown CommonUnitRangeError into text, so the exact wording of the message is under test too.
// The conversion and reading tables feed their rows to shared helper templates, one test per row.
// DistanceBase is exercised beside Distance, mainly for the ways its reading differs.
TEST(DistanceTest, RangeCheckOnConstruction) {
    EXPECT_EQ(2000000000, Distance(2000000000).getCount());
    EXPECT_EQ(-2000000000, Distance(-2000000000).getCount());
    // 2000000001 still fits a 32-bit integer, whose maximum is 2147483647, so the value reaches
    // the check intact.
    EXPECT_EQ("CommonUnit: Min:-2000000000 Max: 2000000000 Value:  2000000001cm",
              rangeErrorMessage([] { Distance d(2000000001); }));
}

TEST(DistanceTest, RangeCheckInAUnitNamesTheUnit) {
    EXPECT_NO_THROW(Distance::checkRange(20000, static_cast<std::int32_t>(eDistanceUnit::Kilometer)));
    // 20001 km would be 2000100000 cm. The message shows the value and unit as passed in, while
    // its limits stay in centimetres.
    EXPECT_EQ("CommonUnit: Min:-2000000000 Max: 2000000000 Value:  20001km",
              rangeErrorMessage([] { Distance d(20001, eDistanceUnit::Kilometer); }));
}

TEST(DistanceTest, FloatingRangeCheck) {
    // The plain factor 100000 serves as the unit here and is enough for the message below to say
    // km.
    EXPECT_NO_THROW(Distance::checkRange(20000.0, 100000));
    EXPECT_EQ("CommonUnit: Min:-2e+09 Max: 2e+09 Value:  20000.5km",
              rangeErrorMessage([] { Distance::checkRange(20000.5, 100000); }));
}

TEST(DistanceTest, ArithmeticIsCheckedAndKeepsTheType) {
    const Distance a(1500000000);
    const Distance sum = Distance(100) + Distance(23);
    EXPECT_EQ(123, sum.getCount());
    EXPECT_EQ(-77, (Distance(23) - Distance(100)).getCount());
    EXPECT_EQ(300, (Distance(100) * 3).getCount());
    // The sum is reported as 3000000000, which no 32-bit integer holds, so it has to be formed in
    // a wider type before the check.
    EXPECT_EQ("CommonUnit: Min:-2000000000 Max: 2000000000 Value:  3000000000cm",
              rangeErrorMessage([&] { a + a; }));
    EXPECT_EQ("CommonUnit: Min:-2000000000 Max: 2000000000 Value:  -3000000000cm",
              rangeErrorMessage([&] { a * -2; }));
    EXPECT_TRUE(Distance(1) < Distance(2));
    EXPECT_TRUE(Distance(2) == Distance(2, eDistanceUnit::Centimeter));
    EXPECT_TRUE(Distance(100) == Distance(1, eDistanceUnit::Meter));
}

// A suite name of its own is needed because googletest does not let TEST and TEST_P tests share
// one suite.
class DistanceUnits : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(DistanceUnits, ConvertBothWays) { unittest::expectConvertsBothWays<Distance>(GetParam()); }

// The values are chosen to survive truncation in both directions: 100 ft is exactly 3048 cm,
// whereas 1 ft would become 30 cm and read back as 0 ft. The mile row fits a whole 160934 cm per
// mile; with 160934.4 the way back would give 1.99 and truncate to 1.
INSTANTIATE_TEST_SUITE_P(Table, DistanceUnits,
                         ::testing::Values(DistanceCase{eDistanceUnit::Centimeter, 7, 7},
                                           DistanceCase{eDistanceUnit::Decimeter, 7, 70},
                                           DistanceCase{eDistanceUnit::Foot, 100, 3048},
                                           DistanceCase{eDistanceUnit::Yard, 100, 9144},
                                           DistanceCase{eDistanceUnit::Meter, -7, -700},
                                           DistanceCase{eDistanceUnit::Kilometer, 3, 300000},
                                           DistanceCase{eDistanceUnit::Mile, 2, 321868}));

TEST(DistanceTest, ConversionsTruncateTowardZero) {
    EXPECT_EQ(1, Distance(199).getValue(eDistanceUnit::Meter));
    EXPECT_EQ(-1, Distance(-199).getValue(eDistanceUnit::Meter));
    // 2000000000 / 30.48 is 65616797.9, and the fraction is dropped.
    EXPECT_EQ(65616797, Distance(2000000000).getValue(eDistanceUnit::Foot));
    // A unit of value 0 must give 0 instead of dividing by zero.
    EXPECT_EQ(0, Distance(5).getValue(static_cast<eDistanceUnit>(0)));
}

TEST(DistanceTest, Printing) {
    EXPECT_EQ("1 km 234 m 56 cm", printed(Distance(123456)));
    EXPECT_EQ("- 2 m 50 cm", printed(Distance(-250)));
    EXPECT_EQ("0 cm", printed(Distance(0)));
    // Parts that are zero are left out: 300005 cm is 3 km, 0 m and 5 cm. Only a distance of zero
    // still prints its centimetres.
    EXPECT_EQ("3 km 5 cm", printed(DistanceBase(300005)));
    EXPECT_EQ("- 20000 km", printed(Distance(-2000000000)));
}

TEST(DistanceTest, UnitSymbols) {
    std::ostringstream text;
    // 2 is no enumerator's value, so it prints as the fallback symbol.
    text << eDistanceUnit::Mile << ' ' << eDistanceUnit::Yard << ' ' << static_cast<eDistanceUnit>(2);
    EXPECT_EQ("mi yd ???", text.str());
}

TEST(DistanceTest, TheTwoExtractionsTreatFeetDifferently) {
    std::istringstream base("10 ft");
    DistanceBase roughly;
    base >> roughly;
    // DistanceBase counts 30 cm to the foot.
    EXPECT_EQ(300, roughly.getCount());

    std::istringstream exact("10 ft");
    Distance distance;
    exact >> distance;
    // Distance takes 30.48 cm to the foot, and 304.8 is truncated to 304.
    EXPECT_EQ(304, distance.getCount());
}

class DistanceReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DistanceReading, GivesTheCount) { unittest::expectReads<Distance>(GetParam()); }

// A missing or unknown unit counts as metres, so "4" gives 400 and "3 parsec" gives 300. Fractions
// of a centimetre are dropped: 2 yd is 182.88 cm and gives 182.
INSTANTIATE_TEST_SUITE_P(Words, DistanceReading,
                         ::testing::Values(ReadCase{"2.5 km", 250000}, ReadCase{"3 parsec", 300},
                                           ReadCase{"4", 400}, ReadCase{"1.5 dm", 15},
                                           ReadCase{"2 yd", 182}, ReadCase{"1 mi", 160934},
                                           ReadCase{"-7 cm", -7}));

TEST(DistanceTest, ReadingOutOfRangeThrowsAndKeepsTheValue) {
    Distance d(5);
    std::istringstream in("20001 km");
    // Distance reports the number in the unit it was read in; DistanceBase below reports
    // centimetres.
    EXPECT_EQ("CommonUnit: Min:-2e+09 Max: 2e+09 Value:  20001km",
              rangeErrorMessage([&] { in >> d; }));
    EXPECT_EQ(5, d.getCount());

    DistanceBase base(5);
    std::istringstream huge("1e300 m");
    // 1e302 fits no integer type, and the limits appear in floating form. The 200000050000 cm of
    // the next input fits 64 bits and is reported with integer limits.
    EXPECT_EQ("CommonUnit: Min:-2e+09 Max: 2e+09 Value:  1e+302cm",
              rangeErrorMessage([&] { huge >> base; }));
    std::istringstream over("2000000.5 km");
    EXPECT_EQ("CommonUnit: Min:-2000000000 Max: 2000000000 Value:  200000050000cm",
              rangeErrorMessage([&] { over >> base; }));
    EXPECT_EQ(5, base.getCount());
}

TEST(DistanceTest, ReadingWithoutANumberChangesNothing) {
    Distance d(5);
    std::istringstream in("km");
    in >> d;
    // A failed numeric extraction stores 0 in its target, so the operator must not extract
    // straight into the count if the 5 is to survive.
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(5, d.getCount());
}

}  // namespace
}  // namespace zel::common::units
