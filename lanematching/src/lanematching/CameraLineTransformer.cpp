// Camera lines sampled into BvLines and moved into map coordinates.
#include "lanematching/CameraLineTransformer.h"

#include <array>
#include <cmath>

#include "lanematching/Geodesy.h"

namespace zel::nav::sdk::positioning::lanematching {

namespace {

/// BvLine marking types of the camera types 0 to 6.
constexpr std::array<int32_t, 7> kMarkingTypes = {0, 1, 2, 6, 11, 3, 9};
// Stands in for every camera type past the end of the table, so 7 and above become 10.
constexpr int32_t kOtherMarkingType = 10;
constexpr uint8_t kLastColour = 4;
constexpr int32_t kOtherColour = 5;

constexpr double kMillimetres = 1000.0;
constexpr double kCurvatureUnit = 100000.0;
constexpr double kCurvatureRateUnit = 1000000.0;
constexpr double kQualityUnit = 1000.0;

}  // namespace

// Looks the type up by position: camera type 4 becomes 11, and type 7, one past the last entry,
// becomes 10.
int32_t bvMarkingType(uint8_t cameraType)
{
    return cameraType < kMarkingTypes.size() ? kMarkingTypes[cameraType] : kOtherMarkingType;
}

int32_t bvColour(uint8_t cameraColour) { return cameraColour <= kLastColour ? cameraColour : kOtherColour; }

void CameraLineTransformer::transform(LaneMatchFrame& frame, const std::vector<CameraLaneLines>& groups) const
{
    int32_t count = 0;
    frame.lineCount = 0;
    for (const CameraLaneLines& group : groups) {
        convertLinesIfRoom(group, frame, count);
        frame.lineCount = count;
    }
    // Whenever the frame has a position, also west of 0 degrees.
    if (!std::isnan(frame.position.heading)) {
        // A NaN heading marks a frame without a position. Its lines then stay in vehicle
        // coordinates, in metres.
        toMapCoordinates(frame);
    }
}

void CameraLineTransformer::convertLines(const CameraLaneLines& group, LaneMatchFrame& frame, int32_t& count) const
{
    for (const CameraLaneLine& camera : group) {
        // Skipped lines do not advance count, so the written lines lie next to each other without
        // gaps.
        if (camera.lineId == CameraLaneLine::kNoLine || camera.quality == 0) {
            continue;
        }
        // Checked again for each line, since a group that starts with room left can fill the frame
        // halfway through.
        if (count >= static_cast<int32_t>(LaneMatchFrame::kLines)) {
            return;
        }
        BvLine& line = frame.lines[static_cast<std::size_t>(count)];
        line.markingType = bvMarkingType(camera.markingType);
        line.colour = bvColour(camera.colour);
        line.quality = camera.quality / kQualityUnit;
        // Thousandths become whole units: an offset of 1500 gives 1.5 m.
        const double offset = camera.lateralOffset / kMillimetres;
        const double slope = camera.curvature / kCurvatureUnit / 2.0;
        const double bend = camera.curvatureRate / kCurvatureRateUnit / 6.0;
        int32_t samples = 0;
        // With the default range of 0 to 6 m this takes x = 0, 2, 4 and 6, so four samples. The
        // sample limit matters only for a longer range.
        for (double x = m_sampleStart; x <= m_sampleEnd && samples < kMaxSamples; x += kSampleStep) {
            line.points[static_cast<std::size_t>(samples)] = {x, offset + slope * x + bend * x * x};
            ++samples;
        }
        // Points beyond this count may still hold values of an earlier line, so readers must stop
        // at count.
        line.count = samples;
        ++count;
    }
}

bool CameraLineTransformer::convertLinesIfRoom(const CameraLaneLines& group, LaneMatchFrame& frame,
                                               int32_t& count) const
{
    if (count >= static_cast<int32_t>(LaneMatchFrame::kLines)) {
        return false;
    }
    convertLines(group, frame, count);
    return true;
}

// Overwrites the points in place, reading x ahead and y left out of the longitude and latitude
// fields. It must run only once per conversion, because a second run would take degrees for
// metres.
void CameraLineTransformer::toMapCoordinates(LaneMatchFrame& frame) const
{
    const geos::geom::Coordinate position(frame.position.longitude, frame.position.latitude);
    const double heading = frame.position.heading * kRadiansPerDegree;
    const auto lines = static_cast<std::size_t>(frame.lineCount);
    for (std::size_t i = 0; i < lines && i < LaneMatchFrame::kLines; ++i) {
        BvLine& line = frame.lines[i];
        for (int32_t k = 0; k < line.count && k < CoordinateBuffer::kCapacity; ++k) {
            LonLat& point = line.points[static_cast<std::size_t>(k)];
            const double r = std::hypot(point.longitude, point.latitude);
            // Compass bearings grow clockwise while atan2 grows towards the left, hence the
            // subtraction. Heading east (90 degrees) with a point straight to the left (atan2
            // gives 90 degrees) yields bearing 0, north.
            const double bearing = heading - std::atan2(point.latitude, point.longitude);
            const geos::geom::Coordinate moved = destinationFrom(position, kCompassRad, bearing, r);
            point = {moved.x, moved.y};
        }
    }
}

}  // namespace zel::nav::sdk::positioning::lanematching
