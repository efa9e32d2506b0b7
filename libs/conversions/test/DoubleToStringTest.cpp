/*
 * Compares the text for a table of doubles with the expected strings, character by character.
 */
#include "conversions/doubleToString.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

using pos::conversions::doubleToString;

namespace {

TEST(DoubleToString, SixteenSignificantDigitsShortestForm)
{
    // The 48.12 row goes in with seventeen digits and comes out with sixteen. 4294967295 stays in
    // plain form because exponent notation starts only at exponent 16, or below -4 as in 1e-05.
    const std::vector<std::pair<double, std::string>> cases{
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e20, "1e+20"},
        {48.123456789012341, "48.12345678901234"},
        {-11.5, "-11.5"},
        {0.0, "0"},
        {42.0, "42"},
        {static_cast<double>(4294967295u), "4294967295"},
        {1e-5, "1e-05"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(doubleToString(value), text);
    }
}

}  // namespace
