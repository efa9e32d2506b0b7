// Angle: unchecked construction, checked arithmetic, conversions, trigonometry and printing.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "UnitTestHelpers.h"
#include "zel/common/units/Angle.h"

namespace zel::common::units {
namespace {

using unittest::printed;
using unittest::rangeErrorMessage;
using AngleCase = unittest::UnitCase<eAngleUnit>;

// Pins down Angle's counts, limits, conversions and printed form. Counts are thousandths of a
// degree, so 45 degrees is 45000 and the limit of 54000000 is 150 turns. Construction accepts
// 60000000, beyond that limit, while a difference of 54000001 throws and one of exactly -54000000
// is allowed.
TEST(AngleTest, ConstructionIsUncheckedButDifferencesAreChecked) {
    EXPECT_EQ(60000000, Angle(60000000).getCount());
    const std::string message = rangeErrorMessage([] { Angle(54000000) - Angle(-1); });
    EXPECT_EQ(0u, message.find("Angle: Min:-54000000")) << message;
    EXPECT_EQ("Angle: Min:-54000000 Max: 54000000 Value:  54000001m\xC2\xB0", message);
    EXPECT_EQ(-54000000, (Angle(-53999999) - Angle(1)).getCount());
    EXPECT_EQ(90000, (Angle(45, eAngleUnit::Degree) * 2).getCount());
    EXPECT_EQ(45500, (Angle(45, eAngleUnit::Degree) + Angle(500)).getCount());
}

class AngleUnits : public ::testing::TestWithParam<AngleCase> {};

TEST_P(AngleUnits, ConvertBothWays) { unittest::expectConvertsBothWays<Angle>(GetParam()); }

// Each row holds a unit, a value in it and the matching count. The values convert without
// remainder, as both directions must agree: 30 minutes is half a degree, 500.
INSTANTIATE_TEST_SUITE_P(Table, AngleUnits,
                         ::testing::Values(AngleCase{eAngleUnit::MilliDegree, 5, 5},
                                           AngleCase{eAngleUnit::Degree, -90, -90000},
                                           AngleCase{eAngleUnit::Minute, 30, 500},
                                           AngleCase{eAngleUnit::Second, 36, 10}));

TEST(AngleTest, InexactConversionsTruncate) {
    // 1001 * 3.6 is 3603.6 seconds, cut to 3603.
    EXPECT_EQ(3603, Angle(1001).getValue(eAngleUnit::Second));
    EXPECT_EQ(0, Angle(16).getValue(eAngleUnit::Minute));
    EXPECT_EQ(1, Angle(17).getValue(eAngleUnit::Minute));
    EXPECT_EQ(171887, Angle(3, eAngleUnit::Radian).getCount());
    // The count for 3 radians was itself truncated from 171887.3, so converting back falls just
    // short of 3 and does not return the original value.
    EXPECT_EQ(2, Angle(171887).getValue(eAngleUnit::Radian)) << "2.99999 rad";
    EXPECT_EQ(6, Angle(360000).getValue(eAngleUnit::Radian));
    EXPECT_EQ(-6, Angle(-360000).getValue(eAngleUnit::Radian));
}

TEST(AngleTest, Trigonometry) {
    EXPECT_DOUBLE_EQ(3.141592653589793, Angle::pi());
    // The tolerance allows for degrees having no exact binary value in radians.
    EXPECT_NEAR(0.5, Angle(30, eAngleUnit::Degree).sin(), 1e-12);
    EXPECT_NEAR(0.5, Angle(60, eAngleUnit::Degree).cos(), 1e-12);
    EXPECT_NEAR(1.0, Angle(45, eAngleUnit::Degree).tan(), 1e-12);
}

TEST(AngleTest, PrintsDegreesMinutesSecondsWithinOneTurn) {
    EXPECT_EQ("45\xC2\xB0 30'", printed(Angle(45500)));
    // The remaining thousandth of a degree is 3.6 seconds, printed as 3; the zero minutes are left
    // out.
    EXPECT_EQ("1\xC2\xB0 3''", printed(Angle(1001)));
    EXPECT_EQ("0\xC2\xB0", printed(Angle(0)));
    EXPECT_EQ("0\xC2\xB0", printed(Angle(360000)));
    EXPECT_EQ("0\xC2\xB0", printed(Angle(-720000)));
    // Negative angles are brought into the turn from 0 up to 360 degrees before printing: -90 +
    // 360 = 270.
    EXPECT_EQ("270\xC2\xB0", printed(Angle(-90000)));
    EXPECT_EQ("1\xC2\xB0", printed(Angle(361000)));
    EXPECT_EQ("3''", printed(Angle(1)));
}

TEST(AngleTest, UnitSymbols) {
    std::ostringstream text;
    // 7 stands for a unit without a symbol, which prints its number here.
    text << eAngleUnit::MilliDegree << ' ' << eAngleUnit::Radian << ' ' << static_cast<eAngleUnit>(7);
    EXPECT_EQ("m\xC2\xB0 rad <*7>", text.str());
}

}  // namespace
}  // namespace zel::common::units
