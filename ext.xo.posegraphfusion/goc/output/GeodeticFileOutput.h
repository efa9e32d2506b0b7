// The common ground of the geodetic pose tables (CSV and comma text): the UTM frame of the
// graph, the time offset, GPS week seconds and the pose rows of the node poses.
#pragma once

#include "goc/output/FStreamBasedFileOutput.h"
#include "goc/output/OutputUtmFrame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace goc::output {

constexpr std::int64_t kSecondsPerGpsWeek = 604800;

/// Seconds since the GPS epoch modulo one week, and the fraction of the second, of a time in µs.
struct GpsWeekTime {
    std::int64_t weekSeconds = 0;
    double fraction = 0.0;
};

GpsWeekTime gpsWeekTime(std::int64_t timestampUs);

class GeodeticFileOutput : public FStreamBasedFileOutput {
public:
    /// zone: the UTM zone (north) used while no frame is set; offsetSeconds: the time offset.
    GeodeticFileOutput(std::string baseFileName, std::int32_t zone, std::int64_t offsetSeconds);

    /// The graph's frame (borrowed, read at every pose); null: the zone given, north.
    void setUtmFrame(const OutputUtmFrame* frame) { m_frame = frame; }

    /// Writes a row for node poses (source 1) only.
    void writePoseVertex(const goc::customgraphelements::ZavPoseVertex& vertex) override;

protected:
    /// One row of a node pose: time, latitude and longitude (empty when the frame refuses the
    /// point), the estimate.
    virtual void writePoseRow(std::int64_t timestampUs, const std::optional<std::pair<double, double>>& geodetic,
                              double x, double y, double theta) = 0;
    /// Switches the stream to general notation with the precision of the computed values.
    void useRowPrecision();

    std::int64_t offsetSeconds() const { return m_offsetSeconds; }

private:
    std::int32_t m_zone;
    std::int64_t m_offsetSeconds;
    const OutputUtmFrame* m_frame = nullptr;
};

}  // namespace goc::output
