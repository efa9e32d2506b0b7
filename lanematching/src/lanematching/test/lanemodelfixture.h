// Test support of the lane model: builders of map lane data (LMSegment and its records) and a
// capture of the lane-matching logger's lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lanematching/LMSegment.h"
#include "lanematching/core/dlm/LaneModel.h"
#include "zel/common/logging/LogWriter.h"
#include "zel/common/logging/Logger.h"

namespace lmtest {

using namespace zel::nav::sdk::positioning::lanematching;

/// n points northwards from (lon, lat) degrees, `step` degrees apart.
LMGeometry northLine(double lon, double lat, int n, double step = 0.0001);
/// A marking over the whole geometry or between two percentages.
LMMarking wholeMarking(uint8_t type = 0);
LMMarking partMarking(float startPercent, float endPercent);
/// A boundary item of a type with one geometry carrying the markings.
LMBoundaryItem item(uint8_t type, const LMGeometry& geometry, std::vector<LMMarking> markings = {wholeMarking()});
/// A lane group of `lanes` lanes side by side (items 1 for each boundary), lane k running from
/// connection from + k to connection to + k, with centre lines of `points` points.
LMLaneGroup laneGroup(uint16_t number, int lanes, uint16_t from, uint16_t to, int points = 5, double lon = 10.0);
/// A road feature with a distinct id byte.
zel::nav::middleware::interface::types::common::GlobalRoadFeatureId roadFeature(uint8_t tag);
/// An LMSegment of tile 1234, road feature 56, direction 1, with the groups.
LMSegment lmSegment(uint8_t tag, std::vector<LMLaneGroup> groups, int32_t direction = 1);

/// The segments a test made, freed with everything they hold.
struct Segments {
    Segments() = default;
    Segments(const Segments&) = delete;
    Segments& operator=(const Segments&) = delete;
    ~Segments();
    std::vector<core::dlm::Segment*> list;
};

/// The lines of a logger ("zel.nav.sdk.positioning.lanematching" by default) while it lives,
/// "<level>|<message>".
class LmLines {
public:
    LmLines();
    explicit LmLines(const zel::common::logging::Logger& logger);
    ~LmLines();
    LmLines(const LmLines&) = delete;
    LmLines& operator=(const LmLines&) = delete;
    std::vector<std::string> lines() const;

private:
    class Sink;
    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<zel::common::logging::LogWriter> m_writer;
    std::vector<zel::common::logging::LogWriter::Entry> m_saved;
};

}  // namespace lmtest
