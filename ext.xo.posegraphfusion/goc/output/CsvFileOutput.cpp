/*
 * Writes a header line and then one row of 35 columns per pose, filling columns that have no data
 * with zeros. The header and the rows are kept in step only by the column counts, so a change to
 * the names needs the same change in writePoseRow. Names and values alike are followed by a comma,
 * so header and rows both end in one.
 */
#include "goc/output/CsvFileOutput.h"

#include "AngleWrap.h"

#include <array>
#include <cmath>

namespace goc::output {

namespace {
/// The 35 column names in five pieces, each name followed by a comma.
constexpr std::array<const char*, 5> kHeaderPieces = {
    "MediaSampleTime,ClockStreamTime,ClockTime,MediaSampleTime_GPSformat_sec,ClockStreamTime_GPSformat_sec,",
    "ClockTime_GPSformat_sec,GPS_Timestamp_sec,Unix_Timestamp_usec,Latitude_deg,Longitude_deg,Altitude_m,X_m,",
    "Y_m,Z_m,Roll_deg,Pitch_deg,Yaw_deg,VelocityX_m_sec,VelocityY_m_sec,VelocityZ_m_sec,AccelerationX_m_sec2,",
    "AccelerationY_m_sec2,AccelerationZ_m_sec2,RollRate_deg_sec,PitchRate_deg_sec,YawRate_deg_sec,StdDevLatitude_m,",
    "StdDevLongitude_m,StdDevAltitude_m,StdDevRoll_deg,StdDevPitch_deg,StdDevYaw_deg,StdDevX_m,StdDevY_m,StdDevZ_m,",
};
constexpr int kTimeColumns = 3;      ///< MediaSampleTime, ClockStreamTime, ClockTime
constexpr int kGpsTimeColumns = 4;   ///< the three GPS-format times and GPS_Timestamp_sec
constexpr int kZeroAfterYColumns = 3;   ///< Z_m, Roll_deg, Pitch_deg
// With the single columns written between the loops the row adds up to the header: 3 + 4 + 1 + 2 +
// 1 + 2 + 3 + 1 + 18 = 35.
constexpr int kZeroTailColumns = 18;    ///< VelocityX_m_sec ... StdDevZ_m
constexpr const char* kZero = "0";
constexpr const char* kSeparator = ",";

// Theta is in radians and is wrapped before scaling, so pi gives 180.
double yawDegrees(double theta) { return goc::wrap0To2Pi(theta) * 180.0 / goc::kPi; }
}  // namespace

void CsvFileOutput::open()
{
    GeodeticFileOutput::open();
    for (const char* piece : kHeaderPieces) {
        m_stream << piece;
    }
    m_stream << std::endl;
    useRowPrecision();
}

void CsvFileOutput::writePoseRow(std::int64_t timestampUs, const std::optional<std::pair<double, double>>& geodetic,
                                 double x, double y, double theta)
{
    const GpsWeekTime time = gpsWeekTime(timestampUs);
    const double gpsSeconds = static_cast<double>(time.weekSeconds) + time.fraction +
                              static_cast<double>(offsetSeconds());
    for (int i = 0; i < kTimeColumns; ++i) {
        m_stream << timestampUs << kSeparator;
    }
    for (int i = 0; i < kGpsTimeColumns; ++i) {
        m_stream << gpsSeconds << kSeparator;
    }
    m_stream << timestampUs << kSeparator;
    if (geodetic) {
        m_stream << geodetic->first << kSeparator << geodetic->second << kSeparator;
    } else {
        // Two empty fields stand for latitude and longitude, which keeps the altitude in column
        // 11.
        m_stream << kSeparator << kSeparator;
    }
    m_stream << kZero << kSeparator << x << kSeparator << y << kSeparator;
    for (int i = 0; i < kZeroAfterYColumns; ++i) {
        m_stream << kZero << kSeparator;
    }
    m_stream << yawDegrees(theta) << kSeparator;
    for (int i = 0; i < kZeroTailColumns; ++i) {
        m_stream << kZero << kSeparator;
    }
    m_stream << std::endl;
}

}  // namespace goc::output
