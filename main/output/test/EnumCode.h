// The number of a present enumeration member, for the output tests.
#pragma once

#include "zu/com/optional.h"

#include <cstdint>

namespace output_test {

template <typename E>
std::uint32_t code(const zu::com::optional<E>& value)
{
    return static_cast<std::uint32_t>(value.value());
}

}  // namespace output_test
