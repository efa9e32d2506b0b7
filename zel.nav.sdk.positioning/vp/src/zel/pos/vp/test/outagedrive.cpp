// The outage drive and its DR error bookkeeping.
#include "outagedrive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "zel/pos/vp/geometry/vpgeometry.h"

namespace vp_test {

namespace {

// 110 s of driving with GNSS missing from second 20 to second 80. The huge stop distance and the
// zero reverse time keep a stop and a reverse phase out of the drive.
vpdrive::DriveConfig outageConfig()
{
    vpdrive::DriveConfig config;
    config.durationMs = 110000;
    config.outageStartMs = 20000;
    config.outageEndMs = 80000;
    config.stopAtDistance = 1e9;
    config.reverseDurationMs = 0;
    config.track = 150.0;
    return config;
}

// Flat approximation in centimetres, good for short distances: 1000 units of latitude are about
// 1112 cm, and longitude shrinks with the cosine of the latitude.
double distanceCm(int32_t i32LatA, int32_t i32LonA, int32_t i32LatB, int32_t i32LonB)
{
    constexpr double kCmPerUnit = 1.11195;  // 1e-5 degree of latitude
    const double dNorth = (i32LatA - i32LatB) * kCmPerUnit;
    const double dEast = (i32LonA - i32LonB) * kCmPerUnit * std::cos(i32LatB * 1e-5 * 3.141592653589793 / 180.0);
    return std::hypot(dNorth, dEast);
}

}  // namespace

// m_Drive is generated from m_Config, so m_Config must stay declared first in the class.
OutageDrive::OutageDrive() : m_Config(outageConfig()), m_Drive(vpdrive::generateDrive(m_Config)) {}

void OutageDrive::track(uint32_t t, const DRPosition_t& dr)
{
    const vpdrive::DriveTruth* pTruth = nullptr;
    // Picks the last truth at or before t. The scan relies on ascending time stamps.
    for (const vpdrive::DriveTruth& truth : m_Drive.truth) {
        if (truth.timeStamp <= t) {
            pTruth = &truth;
        }
    }
    ASSERT_NE(nullptr, pTruth);
    const double dError = distanceCm(vpRadToFixedPoint(dr.position.dLatitude), vpRadToFixedPoint(dr.position.dLongitude),
                                     pTruth->lat, pTruth->lon);
    const uint32_t ui32Rel = t - m_Config.startTimeMs;
    if (ui32Rel > m_Config.outageStartMs && ui32Rel <= m_Config.outageEndMs) {
        // Speed times 100 is the distance of one second, so this sum assumes one call per second.
        m_OutageDistance += std::fabs(pTruth->speed) * 100.0;
    }
    // Booked on an exact match only. If no step falls on the outage end, the error stays at -1 and
    // the lower bound check fails.
    if (ui32Rel == m_Config.outageEndMs) {
        m_OutageEndError = dError;
    }
    m_FinalError = dError;
}

void OutageDrive::expectWithinBounds() const
{
    // At least 500 m must have been driven, otherwise the relative bound would say little.
    ASSERT_GT(m_OutageDistance, 50000.0);
    // After 60 s without GNSS the dead reckoning is within 3 % of the distance driven.
    EXPECT_GE(m_OutageEndError, 0.0);
    EXPECT_LT(m_OutageEndError, 0.03 * m_OutageDistance) << m_OutageDistance;
    // Thirty seconds of fixes pull it back within 15 m.
    EXPECT_LT(m_FinalError, 1500.0) << m_OutageEndError;
    std::printf("outage %.0f cm driven, error %.0f cm at its end, %.0f cm at the end\n", m_OutageDistance,
                m_OutageEndError, m_FinalError);
}

}  // namespace vp_test
