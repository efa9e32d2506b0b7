// Test support of the lane model.
#include "lanemodelfixture.h"

#include <cmath>
#include <sstream>

#include "lanematching/LmLoggers.h"
#include "zel/common/logging/LogBackEnd.h"

namespace lmtest {

namespace {

// Builds map lane data from the bottom up: points form north lines, lines and markings form
// boundary items, items and lanes form groups, and groups form a map segment. Callers work in
// degrees, which are scaled here so that a full circle is 2^32 units. The rest supports the tests
// around the conversion: converted segments are freed through their list, and logger output is
// captured by a back end attached to the logger's writer until the capture object ends.
constexpr double kDegToGeo = 4294967296.0 / 360.0;

}  // namespace

LMGeometry northLine(double lon, double lat, int n, double step)
{
    LMGeometry geometry;
    // Each latitude is computed from the start, so rounding errors do not add up along the line.
    // Inputs must stay below 180 degrees, which would scale to 2147483648, one more than int32_t
    // holds. A count of zero gives an empty geometry.
    for (int i = 0; i < n; ++i) {
        LMGeometryPoint point;
        point.position = zel::nav::middleware::interface::types::GeoPosition(
            static_cast<int32_t>(std::lround((lat + i * step) * kDegToGeo)), static_cast<int32_t>(std::lround(lon * kDegToGeo)));
        geometry.points.push_back(point);
    }
    return geometry;
}

LMMarking wholeMarking(uint8_t type)
{
    LMMarking marking;
    marking.markingType = type;
    marking.wholeGeometry = 1;
    return marking;
}

LMMarking partMarking(float startPercent, float endPercent)
{
    LMMarking marking;
    marking.startPercent = startPercent;
    marking.endPercent = endPercent;
    return marking;
}

LMBoundaryItem item(uint8_t type, const LMGeometry& geometry, std::vector<LMMarking> markings)
{
    LMBoundaryItem result;
    result.type = type;
    LMBoundaryGeometry boundary;
    // Needed for a usable item: with this flag at 0 the lane group yields no segment.
    boundary.present = 1;
    boundary.geometry = geometry;
    boundary.markings = std::move(markings);
    result.geometries.push_back(boundary);
    return result;
}

LMLaneGroup laneGroup(uint16_t number, int lanes, uint16_t from, uint16_t to, int points, double lon)
{
    constexpr double kLaneWidthDeg = 0.00005;  // about 3.6 m at 50 degrees north
    LMLaneGroup group;
    group.laneGroupNumber = number;
    for (int k = 0; k < lanes; ++k) {
        LMLane lane;
        lane.laneType = 0;
        lane.fromConnection = static_cast<uint16_t>(from + k);
        lane.toConnection = static_cast<uint16_t>(to + k);
        // Lanes line up eastwards. Lane 1 at longitude 10.0 has its left edge at 10.00005, its
        // centre at 10.000075 and its right edge at 10.0001, where lane 2 begins.
        const double left = lon + k * kLaneWidthDeg;
        lane.centreLine = northLine(left + kLaneWidthDeg / 2, 50.0, points);
        group.lanes.push_back(lane);
        // Right boundary (even item), then left boundary (odd item) of lane k.
        group.boundaryItems.push_back(item(LMBoundaryItem::kOwnBoundaries, northLine(left + kLaneWidthDeg, 50.0, points)));
        group.boundaryItems.push_back(item(LMBoundaryItem::kOwnBoundaries, northLine(left, 50.0, points)));
    }
    return group;
}

zel::nav::middleware::interface::types::common::GlobalRoadFeatureId roadFeature(uint8_t tag)
{
    zel::nav::middleware::interface::types::common::GlobalRoadFeatureId id;
    // The tag alone tells road features apart; tile and simple id are the same in each segment
    // built here.
    id.roadFeatureId = zel::nav::middleware::interface::types::common::RoadFeatureId({tag, 0, 0, 0, 0, 0, 0});
    return id;
}

LMSegment lmSegment(uint8_t tag, std::vector<LMLaneGroup> groups, int32_t direction)
{
    LMSegment segment;
    segment.laneGroups = std::move(groups);
    segment.direction = direction;
    segment.roadFeatureId = roadFeature(tag);
    segment.tileId = 1234;
    segment.simpleRoadFeatureId = 56;
    return segment;
}

Segments::~Segments()
{
    // Each pointer may be in the list once only, or it would be freed twice.
    for (core::dlm::Segment* segment : list) {
        core::dlm::deleteSegment(segment);
    }
}

// Stores each event as level and message. Only log() records; write() and close() do nothing.
class LmLines::Sink : public zel::common::logging::LogBackEnd {
public:
    void log(const zel::common::logging::LogEvent& event) override
    {
        std::ostringstream line;
        line << event.level << "|" << event.message;
        lines.push_back(line.str());
    }
    void write(const std::string&) override {}
    void close() override {}
    std::vector<std::string> lines;
};

LmLines::LmLines() : LmLines(laneMatchingLogger()) {}

LmLines::LmLines(const zel::common::logging::Logger& logger)
    : m_sink(std::make_shared<Sink>()), m_writer(logger.getWriter())
{
    // Saved before the sink is added, so the destructor restores the set without it.
    m_saved = m_writer->getBackEnds();
    m_writer->addBackEnd(m_sink, zel::common::logging::LogLevel::All);
}

LmLines::~LmLines()
{
    // Removes the sink by clearing the writer and adding the saved back ends again. Any back end
    // added in the meantime is lost, so nested captures must end in reverse order.
    m_writer->clearBackEnds();
    for (const auto& entry : m_saved) {
        m_writer->addBackEnd(entry.first, entry.second);
    }
}

std::vector<std::string> LmLines::lines() const { return m_sink->lines; }

}  // namespace lmtest
