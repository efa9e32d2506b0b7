// Test helpers: the message of the CommonUnitRangeError an action throws, a value's printed text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "zel/common/units/CommonUnitRangeError.h"

namespace zel::common::units::testing {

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

}  // namespace zel::common::units::testing
