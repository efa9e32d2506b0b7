// The fourteen enumeration types of the Positioning service's records. No code of the system names
// their enumerators; the values it writes are the numbers of the service's record tables.
#pragma once

#include <cstdint>

namespace xog::services::positioning::datatypes {

/// Kind of an output position: 1 and 3 dead-reckoned, 2 the best map-matched candidate, 4 and 5
/// further candidates.
enum class PositionType : std::uint32_t {};
enum class PositionStatus26 : std::uint32_t {};
enum class PositionStatus27 : std::uint32_t {};
enum class PositionStatus28 : std::uint32_t {};
enum class PositionStatus29 : std::uint32_t {};
enum class PositionStatus30 : std::uint32_t {};
enum class PositionStatus31 : std::uint32_t {};
enum class PositionStatus32 : std::uint32_t {};

/// 1 on road, 2 off road.
enum class RoadStatus : std::uint32_t {};
enum class MapInfoStatus19 : std::uint32_t {};
/// State of the matched link, 1 to 4.
enum class MapInfoStatus21 : std::uint32_t {};
enum class MapInfoStatus22 : std::uint32_t {};
enum class MapInfoStatus25 : std::uint32_t {};
enum class MapInfoStatus28 : std::uint32_t {};

}  // namespace xog::services::positioning::datatypes
