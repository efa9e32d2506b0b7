// The checks the landmark kinds share: the index of their point access and the width of lines.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace TavinInterfaces {

constexpr const char* kIndexOutOfRange = "Index out of range.";

/// Throws std::out_of_range with the text when index is not below count.
inline void checkPointIndex(std::uint32_t index, std::uint32_t count, const char* text = kIndexOutOfRange)
{
    if (index >= count) {
        throw std::out_of_range(text);
    }
}

/// Stores a width of 0 or more; a negative one is reported and refused.
bool setCheckedWidth(double& width, double value);

}  // namespace TavinInterfaces
