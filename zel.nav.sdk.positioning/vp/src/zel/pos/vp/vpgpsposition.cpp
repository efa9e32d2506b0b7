// GPSPosition_t: the delta between two fixes.
#include "zel/pos/vp/vpgpsposition.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

double wrapAngle(double dRad)
{
    double d = std::fmod(dRad, 2.0 * kPi);
    if (d > kPi) {
        d -= 2.0 * kPi;
    } else if (d < -kPi) {
        d += 2.0 * kPi;
    }
    return d;
}

}  // namespace

void vpGPSPositionDelta(GPSPositionDelta_t* pDelta, const GPSPosition_t& newer, const GPSPosition_t& older,
                        double dValue)
{
    pDelta->dSpeed = newer.i32Speed;
    pDelta->dSpeedMean = static_cast<double>((static_cast<int64_t>(newer.i32Speed) + older.i32Speed) / 2);
    pDelta->dValue = dValue;
    pDelta->dHeadingDiff = wrapAngle(newer.dHeading - older.dHeading);
    pDelta->i32IndexDiff = static_cast<int32_t>(static_cast<int64_t>(newer.i32FixIndex) - older.i32FixIndex);
    pDelta->i32Further = newer.i32Further;
    pDelta->dSecondAngleDiff = (pDelta->i32IndexDiff == 0 || pDelta->i32IndexDiff == 1)
                                   ? wrapAngle(newer.dSecondAngle - older.dSecondAngle)
                                   : static_cast<double>(VP_GPS_INVALID_VALUE);
}
