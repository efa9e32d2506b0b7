// Duration: millisecond counts without range checks.
#include <gtest/gtest.h>

#include <limits>

#include "zel/common/units/Duration.h"

namespace zel::common::units {
namespace {

// Checks a 64-bit millisecond count that takes values far beyond the 32-bit range without
// throwing, in construction, arithmetic and unit conversion alike. Larger units are multiplied
// into milliseconds on the way in and divided out with truncation on the way back.
TEST(DurationTest, NeverRangeChecked) {
    EXPECT_EQ(3000000000000, Duration(3000000000000).getCount());
    const Duration big(2000000000000);
    EXPECT_EQ(4000000000000, (big + big).getCount());
    EXPECT_EQ(-6000000000000, (big * -3).getCount());
    EXPECT_EQ(4000000000000000, Duration(4000000000000, eDurationUnit::Second).getCount());
}

TEST(DurationTest, Units) {
    EXPECT_EQ(1800000, Duration(30, eDurationUnit::Minute).getCount());
    EXPECT_EQ(2, Duration(7200000).getValue(eDurationUnit::Hour));
    // One millisecond short of two days is still one whole day; -1999 ms likewise truncates toward
    // zero to -1 s.
    EXPECT_EQ(1, Duration(86400000 * 2 - 1).getValue(eDurationUnit::Day));
    EXPECT_EQ(-1, Duration(-1999).getValue(eDurationUnit::Second));
    EXPECT_EQ(3, Duration(3, eDurationUnit::Millisecond).getCount());
}

TEST(DurationTest, ArithmeticWrapsInsteadOfOverflowing) {
    const Duration max(std::numeric_limits<std::int64_t>::max());
    // Signed overflow is undefined in C++, so a plain int64_t addition could not guarantee this
    // wrap.
    EXPECT_EQ(std::numeric_limits<std::int64_t>::min(), (max + Duration(1)).getCount());
}

TEST(DurationTest, Comparisons) {
    EXPECT_TRUE(Duration(1, eDurationUnit::Second) == Duration(1000));
    EXPECT_TRUE(Duration(999) < Duration(1, eDurationUnit::Second));
    EXPECT_TRUE(Duration(2) >= Duration(2));
    EXPECT_TRUE(Duration(3) != Duration(2));
}

}  // namespace
}  // namespace zel::common::units
