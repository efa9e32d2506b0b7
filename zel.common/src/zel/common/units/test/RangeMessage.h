// Test helper: the message of the CommonUnitRangeError an action throws.
#pragma once

#include <gtest/gtest.h>

#include <functional>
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

}  // namespace zel::common::units::testing
