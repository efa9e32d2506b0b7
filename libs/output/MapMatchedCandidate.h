// MapMatchedCandidate: what the Positioning service's records take of one map-matched candidate,
// as plain values (the hybrid map's listener fills it from the SDK's candidate and its link store).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace pos::output {

/// The lane part of a candidate, when lane matching gave one.
struct MapMatchedLane {
    std::uint8_t laneIndex = 0;
    std::uint8_t numberOfLanes = 0;
    double probability = 0.0;
    std::uint16_t laneGroupId = 0;
    std::int64_t firstDistanceCm = 0;
    std::int64_t secondDistanceCm = 0;
    std::uint8_t firstElementType = 0;
    std::uint8_t secondElementType = 0;
};

/// The matched link of a candidate with a valid domain id.
struct MapMatchedLink {
    /// The link id's bytes and the domain id's first bytes, in their stored order.
    std::array<std::uint8_t, 6> linkId{};
    std::array<std::uint8_t, 4> domainId{};
    bool startToEnd = true;
    std::int64_t distFromStartCm = 0;
    /// The stored attribute flag word; empty when the link store does not hold the link.
    std::optional<std::uint64_t> attributeFlags;
};

struct MapMatchedCandidate {
    double latitudeDegrees = 0.0;
    double longitudeDegrees = 0.0;
    std::int64_t speedCmS = 0;
    std::int64_t headingMillidegrees = 0;
    /// The engine's 31-bit milliseconds; 0 means none.
    std::uint64_t timeStampMs = 0;
    bool onRoad = false;
    std::optional<MapMatchedLink> link;
    std::optional<MapMatchedLane> lane;
};

}  // namespace pos::output
