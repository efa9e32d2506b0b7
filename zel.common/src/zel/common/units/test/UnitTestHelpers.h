// Test helpers: the message of the CommonUnitRangeError an action throws, a value's printed text,
// and the table cases of unit conversions and of reading values from text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "zel/common/units/CommonUnitRangeError.h"

namespace zel::common::units::unittest {

inline std::string rangeErrorMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const CommonUnitRangeError& e) {
        return e.getMessage();
    }
    ADD_FAILURE() << "no CommonUnitRangeError thrown";
    return {};
}

template <typename T>
std::string printed(const T& value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// A value in a unit and the count it stands for.
template <typename Unit>
struct UnitCase {
    Unit unit;
    std::int32_t value;
    std::int32_t count;
};

template <typename Unit>
void PrintTo(const UnitCase<Unit>& c, std::ostream* os) {
    *os << c.value << c.unit;
}

// The value converts to the count and the count back to the value.
template <typename Quantity, typename Unit>
void expectConvertsBothWays(const UnitCase<Unit>& c) {
    EXPECT_EQ(c.count, Quantity(c.value, c.unit).getCount());
    EXPECT_EQ(c.value, Quantity(c.count).getValue(c.unit));
}

// A text and the count it reads as.
struct ReadCase {
    std::string text;
    std::int32_t count;
};

inline void PrintTo(const ReadCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

// The text reads without failure and gives the count.
template <typename Quantity>
void expectReads(const ReadCase& c) {
    std::istringstream in(c.text);
    Quantity quantity;
    in >> quantity;
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(c.count, quantity.getCount());
}

}  // namespace zel::common::units::unittest
