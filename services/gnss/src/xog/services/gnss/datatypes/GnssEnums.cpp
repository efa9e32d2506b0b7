/*
 * Turns a value-type companion into fixed text for printing, whatever number was received.
 */
#include "xog/services/gnss/datatypes/GnssEnums.h"

#include <array>
#include <cstddef>

namespace xog::services::gnss::datatypes {

namespace {

/// Names of the values 1 to 4, in order.
constexpr std::array<const char*, 4> kValueTypeNames{"Init", "Error", "LogicalValue", "PhysicalValue"};
constexpr const char* kUnknownValueType = "unknown";

}  // namespace

const char* valueTypeName(ValueType value)
{
    const auto index = static_cast<std::size_t>(value);
    // Zero must be caught before the subtraction below, where the unsigned index would wrap; 4
    // still passes and reads entry 3.
    if (index < 1 || index > kValueTypeNames.size()) {
        return kUnknownValueType;
    }
    return kValueTypeNames[index - 1];
}

}  // namespace xog::services::gnss::datatypes
