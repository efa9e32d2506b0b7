/*
 * Builds substitute records for when no real match is at hand: a position from bare coordinates,
 * and off-road map info that goes with a given position. The map info takes its time stamp from
 * the position, so the position has to be stamped before its map info is built. The latency helper
 * compares such a stamp with the clock.
 */
#include "xog/services/positioning/service/PositioningPlaceholders.h"

#include "xog/services/positioning/datatypes/PreciseLocalTime.h"

namespace posService {

namespace {

using namespace xog::services::positioning::datatypes;

// Shared by both map-info placeholders, which differ only in status25: 1 for coordinates, 4 for
// dead reckoning.
DT_posMapInfo_struct offRoadMapInfo(const DT_positions_struct& position, std::uint32_t status25)
{
    DT_posMapInfo_struct record;
    record.mapInfoValue0 = 1u;
    record.mapInfoFlag1 = false;
    record.roadStatus = RoadStatus{2};
    record.mapInfoStatus21 = MapInfoStatus21{3};
    record.mapInfoStatus25 = MapInfoStatus25{status25};
    record.preciseLocalTimeSeconds = position.preciseLocalTimeSeconds;
    record.preciseLocalTimeNanoseconds = position.preciseLocalTimeNanoseconds;
    return record;
}

}  // namespace

// Leaves both time members absent; the caller has to set them if the record is to carry a time.
DT_positions_struct coordinatePlaceholder(double latitude, double longitude, std::uint32_t counter)
{
    DT_positions_struct record;
    record.positionType = PositionType::MapMatched;
    record.messageCounter = counter;
    record.latitude = latitude;
    record.longitude = longitude;
    record.altitudeMeanSeaLevel = 120.0f;
    record.heading = 0.0f;
    record.courseAccuracy = 1.0f;
    record.headingAccuracy = 1.0f;
    record.speed2D = 0.0f;
    record.velocityX = 0.0f;
    record.velocityY = 0.0f;
    record.velocityZ = 0.0f;
    record.positionValue16 = 1.0f;
    record.horizontalAccuracy = 1.0f;
    record.verticalAccuracy = 1.0f;
    record.positionStatus32 = PositionStatus32{1};
    record.latency = 0u;
    return record;
}

DT_posMapInfo_struct coordinateMapInfoPlaceholder(const DT_positions_struct& position)
{
    return offRoadMapInfo(position, 1);
}

DT_posMapInfo_struct drMapInfoPlaceholder(const DT_positions_struct& position)
{
    return offRoadMapInfo(position, 4);
}

// Gives the distance in time without its sign, so a stamp 250 microseconds before or after now
// yields 250 either way. The position must have both time members.
std::uint32_t latencyUs(const DT_positions_struct& position, std::int64_t nowUs)
{
    const std::int64_t difference = preciseLocalTimeUs(position) - nowUs;
    // Negates in unsigned arithmetic, because negating the smallest signed 64-bit value would
    // overflow.
    const std::uint64_t magnitude = difference < 0 ? 0u - static_cast<std::uint64_t>(difference)
                                                   : static_cast<std::uint64_t>(difference);
    return static_cast<std::uint32_t>(magnitude);
}

}  // namespace posService
