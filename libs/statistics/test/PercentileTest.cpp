// The tools' percentiles and median.
#include "statistics/Percentile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace pos::statistics {
namespace {

TEST(Percentile, PercentilesTakeTheNearestRank)
{
    // No values give 0 rather than an error.
    EXPECT_DOUBLE_EQ(percentile({}, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(percentile({7}, 0.99), 7.0);
    EXPECT_DOUBLE_EQ(percentile({5, 1, 4, 2, 3}, 0.5), 3.0);
    // ceil(0.5 × 4) is rank 2, so the result is the lower middle value 2, not the mean 2.5 that
    // `median` gives.
    EXPECT_DOUBLE_EQ(percentile({4, 1, 3, 2}, 0.5), 2.0);
    std::vector<double> hundred;
    // Pushed in descending order, so the function has to order them itself; each value then equals
    // its rank, and 0.99 must give 99.
    for (int i = 100; i >= 1; --i) {
        hundred.push_back(i);
    }
    EXPECT_DOUBLE_EQ(percentile(hundred, 0.99), 99.0);
    EXPECT_DOUBLE_EQ(percentile(hundred, 1.0), 100.0);
    EXPECT_DOUBLE_EQ(percentile(hundred, 0.0), 1.0);
}

TEST(Percentile, ASharePastEitherEndTakesTheEndValue)
{
    const std::vector<double> values{3, 1, 2};
    struct Case {
        double q;
        double expected;
    };
    // For three values, 0.34 gives ceil(1.02) = rank 2 and 0.95 gives ceil(2.85) = rank 3. NaN
    // fails both comparisons of the rank and so ends at the smallest value.
    const Case cases[] = {
        {-0.5, 1}, {0.0, 1}, {0.34, 2}, {0.95, 3}, {1.5, 3}, {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(percentile(values, c.q), c.expected) << "q " << c.q;
    }
}

TEST(Median, TheMiddleValueOrTheMeanOfTheTwoMiddleOnes)
{
    struct Case {
        std::vector<double> values;
        double expected;
    };
    // The same four values in both orders must give 2.5. The six sort to 1, 2, 3, 7, 8, 9, so the
    // mean is (3 + 7) / 2 = 5.
    const Case cases[] = {
        {{}, 0}, {{4}, 4}, {{3, 1, 2}, 2}, {{1, 2, 3, 4}, 2.5}, {{4, 3, 2, 1}, 2.5}, {{9, 1, 8, 2, 7, 3}, 5}, {{2, 2}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(median(c.values), c.expected) << c.values.size() << " values";
    }
}

}  // namespace
}  // namespace pos::statistics
