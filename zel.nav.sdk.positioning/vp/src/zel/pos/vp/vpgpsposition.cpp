// GPSPosition_t: the delta between two fixes.
#include "zel/pos/vp/vpgpsposition.h"

#include <cmath>

#include "geo/GeoConstants.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vperrorhandling.h"

namespace {

using ::pos::geo::kPi;

// The remainder of fmod lies strictly between -2 pi and 2 pi, so one correction brings it into
// [-pi, pi]. A change from 350 to 10 degrees arrives as -340 degrees and leaves as +20.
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
    // The sum is taken in 64 bits so that two large speeds cannot overflow. The integer division
    // drops the half: 101 and 100 give 100.
    pDelta->dSpeedMean = static_cast<double>((static_cast<int64_t>(newer.i32Speed) + older.i32Speed) / 2);
    pDelta->dValue = dValue;
    pDelta->dHeadingDiff = wrapAngle(newer.dHeading - older.dHeading);
    pDelta->i32IndexDiff = static_cast<int32_t>(static_cast<int64_t>(newer.i32FixIndex) - older.i32FixIndex);
    pDelta->i32Further = newer.i32Further;
    // The second angle is compared for the same or the directly following fix. Otherwise the
    // marker -1000000 is stored, which no wrapped angle can equal.
    pDelta->dSecondAngleDiff = (pDelta->i32IndexDiff == 0 || pDelta->i32IndexDiff == 1)
                                   ? wrapAngle(newer.dSecondAngle - older.dSecondAngle)
                                   : static_cast<double>(VP_GPS_INVALID_VALUE);
}

int vpSaveGPSPosRecord(const GPSPosition_t* pRecord, RawMemBuffer* pBuffer, uint8_t ui8FLRuntimeVersion)
{
    // The version is compared as a signed byte, so 128 and above count as negative and nothing is
    // written. The restore uses the same test, which keeps both in step.
    if (static_cast<int8_t>(ui8FLRuntimeVersion) <= DR_POSITION_MIN_FL_VERSION) {
        return 0;
    }
    if (pRecord == nullptr || pBuffer == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "GPS position record or buffer NULL");
    }
    // The order of these writes is the block format and must match the reads in
    // vpRestoreGPSPosRecord.
    pRecord->savePositionHead(pBuffer);
    pBuffer->PutInt32(pRecord->i32FixIndex);
    pBuffer->PutInt32(pRecord->i32Further);
    pBuffer->PutDouble(pRecord->dHeading);
    pBuffer->PutDouble(pRecord->dHeadingVariance);
    pBuffer->PutInt32(pRecord->i32Speed);
    return 0;
}

int vpRestoreGPSPosRecord(GPSPosition_t* pRecord, RawMemBuffer* pBuffer, uint8_t ui8FLRuntimeVersion)
{
    if (static_cast<int8_t>(ui8FLRuntimeVersion) <= DR_POSITION_MIN_FL_VERSION) {
        return 0;
    }
    if (pRecord == nullptr || pBuffer == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "GPS position record or buffer NULL");
    }
    const VPRuntimePositionHead_t head = vpReadRuntimePositionHead(pBuffer);
    const int32_t i32FixIndex = pBuffer->GetInt32();
    const int32_t i32Further = pBuffer->GetInt32();
    const double dHeading = pBuffer->GetDouble();
    const double dHeadingVariance = pBuffer->GetDouble();
    const int32_t i32Speed = pBuffer->GetInt32();
    // All values are read into locals and checked first, so a short or implausible block leaves
    // the caller's record unchanged.
    if (pBuffer->ReadFailed()) {
        return VP_ERR_FAIL(nullptr, VP_ERR_FILE, "GPS position record too short");
    }
    if (!vpRestoredVariancesInRange(head.adCovariance, dHeadingVariance) || !std::isfinite(dHeading)) {
        return VP_ERR_FAIL(nullptr, VP_ERR_FILE, "GPS position record out of range");
    }
    // dSecondAngle and i32Further2 are not part of the block and keep the value they had.
    pRecord->takePositionHead(head);
    pRecord->i32FixIndex = i32FixIndex;
    pRecord->i32Further = i32Further;
    pRecord->dHeading = dHeading;
    pRecord->dHeadingVariance = dHeadingVariance;
    pRecord->i32Speed = i32Speed;
    return 0;
}
