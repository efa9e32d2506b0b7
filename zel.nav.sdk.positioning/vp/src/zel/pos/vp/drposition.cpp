// DRPosition_t operations, the DR runtime form and the covariance conversions.
#include "zel/pos/vp/drposition.h"

#include <algorithm>
#include <cmath>

#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vperrorhandling.h"

namespace {

// Keeps a dead-reckoned position, its covariance and heading in radians and cm^2, and converts
// them to fixed point and (1e-5 degree)^2 for the runtime image. Saving writes the position head,
// then heading and heading variance; restoring reads the same order. The object is changed only
// after the whole block was read and its variances passed the range check, so a refused block
// leaves it as it was. VP_UNKNOWN_VARIANCE marks an unknown covariance and passes through the
// conversions unscaled.
const char* const kTxtHeadingRange = "heading exceeds range 0..TWO_PI";
// The two factors are reciprocals: 1e-5 degree of latitude is about 111.32 cm, and its square is
// about 12392 cm^2.
constexpr double kCovCmToDeg = 8.069703495e-5;
constexpr double kCovDegToCm = 12392.02903;
constexpr double kUnknownTolerance = 2.220446049250313e-16;  // 2^-52
constexpr int kCovElements = 4;

// Looks at the first element only, which suffices because setUnknownCovariance marks all four
// together.
bool isUnknownCovariance(double dFirst)
{
    return std::fabs(dFirst - VP_UNKNOWN_VARIANCE) <= kUnknownTolerance;
}

// The unknown marker is negative, so it has to be accepted before the test for a value of at least
// 0. NaN and infinity are refused.
bool varianceInRange(double dVariance, double dMax)
{
    return dVariance == VP_UNKNOWN_VARIANCE || (std::isfinite(dVariance) && dVariance >= 0.0 && dVariance <= dMax);
}

void setUnknownCovariance(double adCov[kCovElements])
{
    for (int i = 0; i < kCovElements; ++i) {
        adCov[i] = VP_UNKNOWN_VARIANCE;
    }
}

}  // namespace

// The zeros from the initialiser are replaced at once, since a zero variance would claim an
// exactly known position.
DRPosition_t::DRPosition_t() : position(), adCovariance{}, dHeading(0.0), dHeadingVariance(VP_UNKNOWN_VARIANCE)
{
    setUnknownCovariance(adCovariance);
}

DRPosition_t::DRPosition_t(const VPGeoPosition& pos) : DRPosition_t()
{
    position.setPosition(pos);
}

void DRPosition_t::invalidate()
{
    position.clear();
    setUnknownCovariance(adCovariance);
}

void DRPosition_t::setHeading(double dRad)
{
    if (dRad < 0.0) {
        dHeading = dRad + VP_TWO_PI;
        // A tiny negative angle such as -1e-20 rounds to exactly 2pi when the period is added,
        // which lies outside the half-open range, so it becomes 0.
        if (dHeading >= VP_TWO_PI) {
            dHeading = 0.0;
            return;
        }
    } else if (dRad >= VP_TWO_PI) {
        dHeading = dRad - VP_TWO_PI;
        if (dHeading < 0.0) {
            dHeading = 0.0;
            return;
        }
    } else {
        dHeading = dRad;
    }
    // Only one period was folded: 15 becomes about 8.72, which stays stored and is reported. The
    // negated test also catches NaN.
    if (!(dHeading >= 0.0 && dHeading < VP_TWO_PI)) {
        (void)VP_ERR_SET(nullptr, UT_ERR_SEV_ERROR, VP_ERR_ID, kTxtHeadingRange);
    }
}

void DRPosition_t::setHeadingAndVariance(double dRad, double dVariance)
{
    setHeading(dRad);
    dHeadingVariance = dVariance;
}

void DRPosition_t::resetHeading()
{
    dHeading = 0.0;
    dHeadingVariance = VP_UNKNOWN_VARIANCE;
}

void DRPosition_t::setPosition(double dLat, double dLon)
{
    position.setValid(dLat, dLon);
}

void DRPosition_t::setGeoPosition(const VPGeoPosition& pos)
{
    position.assign(pos);
}

// Takes the deltas in radians and moves the object itself; the result is a copy of the new
// position. Covariance and heading stay unchanged.
VPGeoPosition DRPosition_t::moveBy(double dDeltaLat, double dDeltaLon)
{
    position.setValid(position.dLatitude + dDeltaLat, position.dLongitude + dDeltaLon);
    return position;
}

int DRPosition_t::saveRuntime(RawMemBuffer* pBuffer, uint8_t ui8FLRuntimeVersion) const
{
    // The signed comparison treats versions from 128 up as negative: 200 becomes -56 and writes
    // nothing, still returning 0. restoreRuntime uses the same test, which keeps reader and writer
    // aligned.
    if (static_cast<int8_t>(ui8FLRuntimeVersion) <= DR_POSITION_MIN_FL_VERSION) {
        return 0;
    }
    if (pBuffer == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pBuffer NULL");
    }
    // The head takes 1 + 2 * 4 + 3 * 8 = 33 bytes; heading (4) and variance (8) bring the block to
    // 45.
    savePositionHead(pBuffer);
    pBuffer->PutInt32(vpRadToHeading(dHeading));
    pBuffer->PutDouble(dHeadingVariance);
    return 0;
}

int DRPosition_t::restoreRuntime(RawMemBuffer* pBuffer, uint8_t ui8FLRuntimeVersion)
{
    if (static_cast<int8_t>(ui8FLRuntimeVersion) <= DR_POSITION_MIN_FL_VERSION) {
        return 0;
    }
    if (pBuffer == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pBuffer NULL");
    }
    const VPRuntimePositionHead_t head = vpReadRuntimePositionHead(pBuffer);
    const int32_t i32Heading = pBuffer->GetInt32();
    const double dVariance = pBuffer->GetDouble();
    // One check after the last read is enough, because up to here the values sit in locals only.
    if (pBuffer->ReadFailed()) {
        return VP_ERR_FAIL(nullptr, VP_ERR_FILE, "DR position runtime block too short");
    }
    if (!vpRestoredVariancesInRange(head.adCovariance, dVariance)) {
        return VP_ERR_FAIL(nullptr, VP_ERR_FILE, "DR position runtime block out of range");
    }
    takePositionHead(head);
    setHeading(vpHeadingToRad(i32Heading));
    dHeadingVariance = dVariance;
    return 0;
}

void DRPosition_t::savePositionHead(RawMemBuffer* pBuffer) const
{
    double adDeg[3];
    // Three values suffice: the covariance is symmetric, so the cross term is written once.
    vpKFCovCmToDeg(adCovariance, position.dLatitude, adDeg);
    pBuffer->PutUint8(position.ui8Valid != 0 ? 1 : 0);
    pBuffer->PutInt32(vpRadToFixedPoint(position.dLatitude));
    pBuffer->PutInt32(vpRadToFixedPoint(position.dLongitude));
    for (double d : adDeg) {
        pBuffer->PutDouble(d);
    }
}

void DRPosition_t::takePositionHead(const VPRuntimePositionHead_t& head)
{
    position.set(head.position.dLatitude, head.position.dLongitude, head.position.ui8Valid);
    std::copy(head.adCovariance, head.adCovariance + kCovElements, adCovariance);
}

VPRuntimePositionHead_t vpReadRuntimePositionHead(RawMemBuffer* pBuffer)
{
    const uint8_t ui8Valid = pBuffer->GetUint8();
    const int32_t i32Lat = pBuffer->GetInt32();
    const int32_t i32Lon = pBuffer->GetInt32();
    double adDeg[3];
    for (double& d : adDeg) {
        d = pBuffer->GetDouble();
    }
    VPRuntimePositionHead_t head;
    head.position.set(vpFixedPointToRad(i32Lat), vpFixedPointToRad(i32Lon), ui8Valid != 0 ? 1 : 0);
    // Needs the latitude set just above, as the longitude terms scale with its cosine.
    vpKFCovDegToCm(adDeg, head.position.dLatitude, head.adCovariance);
    return head;
}

bool vpRestoredVariancesInRange(const double adCovCm[4], double dHeadingVariance)
{
    // The cross terms may be negative and are checked by magnitude, which also lets the -1 of an
    // unknown covariance through. NaN fails these comparisons.
    return varianceInRange(adCovCm[0], VP_MAX_RESTORED_VARIANCE) &&
           varianceInRange(adCovCm[3], VP_MAX_RESTORED_VARIANCE) &&
           std::fabs(adCovCm[1]) <= VP_MAX_RESTORED_VARIANCE && std::fabs(adCovCm[2]) <= VP_MAX_RESTORED_VARIANCE &&
           varianceInRange(dHeadingVariance, VP_MAX_RESTORED_HEADING_VARIANCE);
}

VPFixedLatLon3_t DRPosition_t::toFixedPointLatLon() const
{
    return VPFixedLatLon3_t{vpRadToFixedPoint(position.dLatitude), vpRadToFixedPoint(position.dLongitude), 0};
}

void vpKFCovCmToDeg(const double adCovCm[4], double dLat, double adDeg[3])
{
    if (isUnknownCovariance(adCovCm[0])) {
        adDeg[0] = adDeg[1] = adDeg[2] = VP_UNKNOWN_VARIANCE;
        return;
    }
    // A degree of longitude shrinks with the cosine of the latitude, so the cross term is divided
    // by c once and the longitude variance twice. At 60 degrees c is 0.5, and 12392 cm^2 gives
    // about 1 in latitude but 4 in longitude.
    const double c = vpCos(static_cast<float>(dLat));
    adDeg[0] = adCovCm[0] * kCovCmToDeg;
    adDeg[1] = adCovCm[1] * kCovCmToDeg / c;
    adDeg[2] = adCovCm[3] * kCovCmToDeg / (c * c);
}

void vpKFCovDegToCm(const double adDeg[3], double dLat, double adCovCm[4])
{
    if (isUnknownCovariance(adDeg[0])) {
        setUnknownCovariance(adCovCm);
        return;
    }
    const double c = vpCos(static_cast<float>(dLat));
    adCovCm[0] = adDeg[0] * kCovDegToCm;
    // The single stored cross term fills both off-diagonal places, restoring the symmetric matrix.
    adCovCm[1] = adCovCm[2] = adDeg[1] * kCovDegToCm * c;
    adCovCm[3] = adDeg[2] * kCovDegToCm * c * c;
}
