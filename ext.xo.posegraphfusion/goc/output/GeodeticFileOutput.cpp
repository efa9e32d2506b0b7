/*
 * Turns node poses into table rows: the pose is converted from UTM to geodetic coordinates and
 * handed to the derived class's writePoseRow, which decides the row's form.
 */
#include "goc/output/GeodeticFileOutput.h"

#include "customgraphelements/ZavPoseVertex.h"

#include <iomanip>

namespace goc::output {

namespace {
constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
constexpr std::int64_t kGpsEpochUnixSeconds = 315964800;
constexpr int kRowPrecision = 20;
}  // namespace

GpsWeekTime gpsWeekTime(std::int64_t timestampUs)
{
    GpsWeekTime time;
    const std::int64_t seconds = timestampUs / kMicrosecondsPerSecond;
    time.fraction = static_cast<double>(timestampUs % kMicrosecondsPerSecond) / 1e6;
    // The remainder of a negative number is negative in C++, so a week is added and the remainder
    // taken again: one second before the GPS epoch gives -1, then 604799. No leap seconds are
    // added.
    time.weekSeconds = ((seconds - kGpsEpochUnixSeconds) % kSecondsPerGpsWeek + kSecondsPerGpsWeek) % kSecondsPerGpsWeek;
    return time;
}

GeodeticFileOutput::GeodeticFileOutput(std::string baseFileName, std::int32_t zone, std::int64_t offsetSeconds)
    : FStreamBasedFileOutput(std::move(baseFileName)), m_zone(zone), m_offsetSeconds(offsetSeconds)
{
}

void GeodeticFileOutput::writePoseVertex(const goc::customgraphelements::ZavPoseVertex& vertex)
{
    if (vertex.sourceId != goc::customgraphelements::kNodeSourceId) {
        return;
    }
    const OutputUtmFrame frame = m_frame != nullptr ? *m_frame : OutputUtmFrame{m_zone, true};
    const goc::graph::SE2& pose = vertex.estimate();
    writePoseRow(vertex.timestamp, utmToGeodetic(frame, pose.x(), pose.y()), pose.x(), pose.y(), pose.theta());
}

// In general notation the precision counts significant digits, not decimals. It must follow open,
// which sets fixed notation again.
void GeodeticFileOutput::useRowPrecision() { m_stream << std::defaultfloat << std::setprecision(kRowPrecision); }

}  // namespace goc::output
