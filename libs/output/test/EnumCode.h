// The numbers of present enumeration members, for the output tests.
#pragma once

#include "xog/services/positioning/datatypes/DT_positions_struct.h"
#include "zu/com/optional.h"

#include <cstdint>
#include <vector>

namespace output_test {

template <typename E>
std::uint32_t code(const zu::com::optional<E>& value)
{
    return static_cast<std::uint32_t>(value.value());
}

/// `positionStatus26` to `positionStatus32`, in order.
inline std::vector<std::uint32_t> statusesOf(const xog::services::positioning::datatypes::DT_positions_struct& p)
{
    return {code(p.positionStatus26), code(p.positionStatus27), code(p.positionStatus28), code(p.positionStatus29),
            code(p.positionStatus30), code(p.positionStatus31), code(p.positionStatus32)};
}

}  // namespace output_test
