// The two enumerations of the GNSS service types: what kind of value a member holds, and what
// kind of position a record is.
#pragma once

#include <cstdint>

namespace xog::services::gnss::datatypes {

/// The companion of a measured value; only PhysicalValue marks a usable measurement. Values
/// outside 1 to 4 are kept as received.
enum class ValueType : std::uint32_t {
    Init = 1,
    Error = 2,
    LogicalValue = 3,
    PhysicalValue = 4,
};

/// 1 a GNSS position, 2 a GNSS dead-reckoning position; other values are kept as received.
enum class PositionType : std::uint32_t {
    Gnss = 1,
    GnssDr = 2,
};

/// The printed name of a companion value: "Init", "Error", "LogicalValue", "PhysicalValue" or
/// "unknown".
const char* valueTypeName(ValueType value);

}  // namespace xog::services::gnss::datatypes
