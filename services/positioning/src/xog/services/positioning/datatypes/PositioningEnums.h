// The fourteen enumeration types of the Positioning service's records. Only the kinds of position
// have named values; the others carry the numbers of the service's record tables.
#pragma once

#include <cstdint>

namespace xog::services::positioning::datatypes {

/// Kind of an output position.
enum class PositionType : std::uint32_t {
    /// The pose-graph estimate, or the GNSS position passed on while pose-graph fusion is off.
    DeadReckoned = 1,
    /// The best map-matched candidate, or the dead-reckoned position sent as map-matched.
    MapMatched = 2,
    /// The mean of the GNSS positions of a standstill.
    Standstill = 3,
    /// The second and third map-matched candidates.
    SecondCandidate = 4,
    ThirdCandidate = 5,
};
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
