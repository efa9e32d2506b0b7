// Records of the Positioning service tests: each type with every member present.
#pragma once

#include "xog/services/positioning/datatypes/DT_posMapInfo_struct.h"
#include "xog/services/positioning/datatypes/DT_positions_struct.h"

#include "xog/services/common/tlv/TlvLayout.h"

#include <type_traits>

namespace positioning_test {

/// Every member set to a value derived from its data ID (booleans true).
template <typename S>
S fullRecord()
{
    S value;
    xog::services::common::tlv::forEachMember<S>([&value](const auto& row, std::size_t id) {
        auto& member = value.*(row.pointer);
        using T = typename std::decay_t<decltype(member)>::value_type;
        if constexpr (std::is_same_v<T, bool>) {
            member = true;
        } else if constexpr (std::is_enum_v<T>) {
            member = static_cast<T>(id + 1);
        } else {
            member = static_cast<T>(id) + static_cast<T>(1);
        }
    });
    return value;
}

}  // namespace positioning_test
