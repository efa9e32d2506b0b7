// Tests of condition masks, attribute conditions and the decoding and comparison of speed limits.
#include <gtest/gtest.h>

#include <sstream>

#include "zel/nav/middleware/interface/types/routing/extended/SpeedLimit.h"

namespace ext = zel::nav::middleware::interface::types::routing::extended;
using ext::AttributeCondition;
using ext::ConditionMask;
using ext::SpeedLimit;

namespace {

// Checks how a raw byte and a unit turn into a rounded speed, the unlimited and unknown flags and
// an optional condition, and when two such values count as equal. Equality gets the closest look,
// because presence flags decide which condition members are compared. The helper returns a fresh
// default condition on each call, so two calls give separate objects with equal content.
std::unique_ptr<AttributeCondition> condition() { return std::make_unique<AttributeCondition>(); }

}  // namespace

TEST(ConditionMaskTest, PrintsElevenBitsHighestFirst) {
    std::ostringstream os;
    os << ConditionMask(5) << ' ' << ConditionMask() << ' ' << ConditionMask(0xFFFF);
    EXPECT_EQ("00000000101 00000000000 11111111111", os.str());
    // Printing shows just the low 11 bits, while the stored value keeps all 16.
    EXPECT_EQ(0xFFFFU, ConditionMask(0xFFFF).getValue());
    EXPECT_TRUE(ConditionMask(2).test(1));
    EXPECT_FALSE(ConditionMask(2).test(0));
}

TEST(AttributeConditionTest, NewConditionHasItsDefaultsAndLooksUpKeys) {
    AttributeCondition c;
    EXPECT_EQ(1, c.codesQualifier);
    EXPECT_EQ(7, c.rangeFirst);
    EXPECT_EQ(1, c.rangeSecond);
    EXPECT_FALSE(c.hasKeyValues || c.hasTimeRanges || c.hasMask);
    EXPECT_EQ(1, c.getValueForKey(4));

    c.keyValues = {{4, 9}, {5, 2}, {4, 3}};
    // Key 4 occurs twice; the first entry, 9, wins over the later 3.
    EXPECT_EQ(9, c.getValueForKey(4));
    EXPECT_EQ(2, c.getValueForKey(5));
    std::vector<std::int32_t> keys{1};
    c.getKeys(keys);
    // Keys are appended behind what the vector already holds, in entry order and with the
    // duplicate 4 kept.
    EXPECT_EQ((std::vector<std::int32_t>{1, 4, 5, 4}), keys);
}

TEST(AttributeConditionTest, EqualityLooksOnlyAtPresentMembers) {
    AttributeCondition a;
    AttributeCondition b;
    a.word = 1;
    EXPECT_EQ(a, b);
    a.hasWord = true;
    EXPECT_NE(a, b);
    b.hasWord = true;
    EXPECT_NE(a, b);
    b.word = 1;
    EXPECT_EQ(a, b);

    a.hasRestrictionSet = b.hasRestrictionSet = true;
    // This member stays out of the comparison even when its presence flag is set; levelExtra below
    // behaves the same.
    a.restrictionSetExtra = 9;
    EXPECT_EQ(a, b);
    a.hasLevel = b.hasLevel = true;
    a.levelExtra = 9;
    EXPECT_EQ(a, b);
    // The trailer has no presence flag here and is compared regardless.
    a.trailer = 2;
    EXPECT_NE(a, b);
    b.trailer = 2;

    a.hasTimeRanges = b.hasTimeRanges = true;
    a.timeRanges.push_back(ext::TimeRangeType(ext::timerange::CalendarWeek{}, 4));
    EXPECT_NE(a, b);
}

TEST(SpeedLimitTest, DecodesRawBytesByUnit) {
    struct Case {
        std::uint8_t raw;
        std::int32_t unit;
        std::int32_t speed;
    };
    // Speeds are in hundredths of a metre per second, rounded: 50 km/h is 13.889 m/s, so 1389.
    // Bytes 254 and 255 give the same large speed whatever the unit.
    const Case cases[] = {
        {50, SpeedLimit::kKilometresPerHour, 1389}, {30, SpeedLimit::kMilesPerHour, 1341},
        {0, SpeedLimit::kKilometresPerHour, 0},     {0, SpeedLimit::kMilesPerHour, 0},
        {100, SpeedLimit::kKilometresPerHour, 2778}, {0, 2, -28},
        {253, 2, -28},                               {254, 2, 50000000},
        {255, SpeedLimit::kMilesPerHour, 50000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.raw});
        const SpeedLimit limit(c.raw, c.unit);
        EXPECT_EQ(c.speed, limit.getSpeed().getCount());
        EXPECT_EQ(c.unit, limit.getUnit());
        EXPECT_EQ(3, limit.category);
        EXPECT_EQ(nullptr, limit.getCondition());
    }
}

TEST(SpeedLimitTest, FlagsTellUnlimitedFromUnknownAndAnOrdinaryValueClearsThem) {
    SpeedLimit limit(254, SpeedLimit::kKilometresPerHour, condition());
    EXPECT_TRUE(limit.isUnlimited());
    EXPECT_FALSE(limit.isUnknown());
    limit.setValue(255, SpeedLimit::kKilometresPerHour);
    EXPECT_FALSE(limit.isUnlimited());
    EXPECT_TRUE(limit.isUnknown());
    // The limit now holds 255 and still equals one built from 254, so equality does not tell
    // unknown from unlimited. It also shows that setValue kept the condition, since a limit
    // without one would differ.
    EXPECT_EQ(SpeedLimit(254, SpeedLimit::kKilometresPerHour, condition()), limit);
    limit.setValue(50, SpeedLimit::kKilometresPerHour);
    EXPECT_FALSE(limit.isUnlimited());
    EXPECT_FALSE(limit.isUnknown());
    EXPECT_EQ(1389, limit.getSpeed().getCount());
}

TEST(SpeedLimitTest, EqualityNeedsMatchingConditions) {
    const SpeedLimit bare(50, SpeedLimit::kKilometresPerHour);
    const SpeedLimit withEmpty(50, SpeedLimit::kKilometresPerHour, condition());
    EXPECT_EQ(bare, SpeedLimit(50, SpeedLimit::kKilometresPerHour));
    EXPECT_NE(bare, withEmpty);
    // Both orders are checked because the missing condition may be on either side.
    EXPECT_NE(withEmpty, bare);
    EXPECT_EQ(withEmpty, SpeedLimit(50, SpeedLimit::kKilometresPerHour, condition()));
    EXPECT_NE(bare, SpeedLimit(51, SpeedLimit::kKilometresPerHour));
    EXPECT_NE(SpeedLimit(0, 0), SpeedLimit(0, 1));

    auto masked = condition();
    masked->hasMask = true;
    masked->mask = ConditionMask(2);
    EXPECT_NE(withEmpty, SpeedLimit(50, SpeedLimit::kKilometresPerHour, std::move(masked)));

    SpeedLimit copy = withEmpty;
    // Copies share one condition object, so a change made through one would show in the other.
    EXPECT_EQ(copy.getCondition(), withEmpty.getCondition());
}
