// A control loop: the change of a count that brings a measured value towards its target.
#pragma once

#include <cstdint>

namespace goc::misc {

class IControlLoop {
public:
    virtual ~IControlLoop() = default;
    /// The signed change of the count n for the measured and the target value.
    virtual std::int32_t step(std::int32_t n, double measured, double target) const = 0;
};

}  // namespace goc::misc
