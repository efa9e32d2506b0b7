/*
 * Writes each pose as one line of 31 comma-separated fields, where only the time, the geodetic
 * pair, x and y carry data and the rest are zeros. Theta is not written.
 */
#include "goc/output/ApxTxtFileOutput.h"

namespace goc::output {

namespace {
constexpr int kZerosAfterTime = 3;
constexpr int kZerosAfterY = 21;  ///< then one last zero without a comma
constexpr const char* kZeroField = " 0,";
constexpr const char* kLastZero = " 0";
}  // namespace

void ApxTxtFileOutput::open()
{
    GeodeticFileOutput::open();
    useRowPrecision();
}

void ApxTxtFileOutput::writePoseRow(std::int64_t timestampUs,
                                    const std::optional<std::pair<double, double>>& geodetic, double x, double y,
                                    double /*theta*/)
{
    const GpsWeekTime time = gpsWeekTime(timestampUs);
    // % keeps the sign of a negative dividend, so a week is added and the remainder taken again:
    // with a 604800-second week, -13 becomes 604787.
    const std::int64_t seconds = ((time.weekSeconds - offsetSeconds()) % kSecondsPerGpsWeek + kSecondsPerGpsWeek) %
                                 kSecondsPerGpsWeek;
    m_stream << static_cast<double>(seconds) + time.fraction << ",";
    for (int i = 0; i < kZerosAfterTime; ++i) {
        m_stream << kZeroField;
    }
    m_stream << " ";
    // Without a geodetic position the field stays empty, but its comma is still written so later
    // columns keep their place.
    if (geodetic) {
        m_stream << geodetic->first;
    }
    m_stream << "," << " ";
    if (geodetic) {
        m_stream << geodetic->second;
    }
    m_stream << "," << kZeroField << " " << x << "," << " " << y << ",";
    for (int i = 0; i < kZerosAfterY; ++i) {
        m_stream << kZeroField;
    }
    m_stream << kLastZero << std::endl;
}

}  // namespace goc::output
