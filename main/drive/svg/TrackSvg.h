// The SVG picture of a drive: the map links, the GNSS input, the dead-reckoned, map-matched and
// standstill tracks, a scale bar and a legend, in a local east-north frame in metres.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pos::drive {

/// A point in degrees.
struct GeoPoint {
    double lon = 0;
    double lat = 0;
};

/// A point of the true track at a drive time.
struct TimedPoint {
    GeoPoint point;
    std::uint32_t timeMs = 0;
};

/// The tracks of one drive; each is a polyline in driving order (standstill: single points).
struct DriveTracks {
    std::vector<std::vector<GeoPoint>> mapLinks;
    std::vector<GeoPoint> gnss;
    std::vector<GeoPoint> deadReckoned;
    std::vector<GeoPoint> mapMatched;
    std::vector<GeoPoint> standstill;
    std::vector<GeoPoint> secondCandidate;
    std::vector<GeoPoint> thirdCandidate;
    std::vector<GeoPoint> restored;  ///< positions kept from the last run, sent before the drive
    std::vector<TimedPoint> truth;   ///< the drive's true track
};

/// The SVG document of `tracks`, `width` pixels wide.
std::string writeTrackSvg(const DriveTracks& tracks, int width = 1200);

}  // namespace pos::drive
