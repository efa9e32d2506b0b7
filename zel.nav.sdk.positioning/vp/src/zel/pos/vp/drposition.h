// DRPosition_t: the dead-reckoned position with its covariance, heading and heading variance and
// their runtime form, over the radian position VPGeoPosition.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/geometry/vpgeoposition.h"

class RawMemBuffer;

/// The position and covariance (cm^2) of a runtime form's start as read, not yet checked.
struct VPRuntimePositionHead_t {
    VPGeoPosition position;
    double adCovariance[4];
};

/// Bytes of the runtime form of a DRPosition_t.
constexpr uint32_t DR_POSITION_RUNTIME_SIZE = 45;
/// FL runtime versions up to this one carry no DR position.
constexpr int8_t DR_POSITION_MIN_FL_VERSION = 17;

struct DRPosition_t {
    DRPosition_t();
    explicit DRPosition_t(const VPGeoPosition& pos);
    virtual ~DRPosition_t() = default;
    DRPosition_t(const DRPosition_t&) = default;
    DRPosition_t& operator=(const DRPosition_t&) = default;

    /// Position 0, 0 invalid and covariance unknown; heading and variance stay.
    void invalidate();
    /// Folds into [0, 2pi) by one period and stores; a value still outside reports 0x9014.
    void setHeading(double dRad);
    void setHeadingAndVariance(double dRad, double dVariance);
    void resetHeading();
    void setPosition(double dLat, double dLon);
    void setGeoPosition(const VPGeoPosition& pos);
    VPGeoPosition moveBy(double dDeltaLat, double dDeltaLon);
    /// Writes the 45-byte runtime form when the version (as a signed byte) is above 17.
    int saveRuntime(RawMemBuffer* pBuffer, uint8_t ui8FLRuntimeVersion) const;
    /// Reads the runtime form under the same condition.
    int restoreRuntime(RawMemBuffer* pBuffer, uint8_t ui8FLRuntimeVersion);
    /// Writes the start of the runtime form that a GPS fix's form shares: the valid flag, latitude
    /// and longitude in fixed point and the covariance in (1e-5 degree)^2 (25 bytes).
    void savePositionHead(RawMemBuffer* pBuffer) const;
    /// Takes position and covariance from a start read back and checked.
    void takePositionHead(const VPRuntimePositionHead_t& head);
    VPFixedLatLon3_t toFixedPointLatLon() const;

    VPGeoPosition position;
    double adCovariance[4];  // cm^2, row by row
    double dHeading;         // radians in [0, 2pi)
    double dHeadingVariance;
};

/// Reads the start that DRPosition_t::savePositionHead writes; the caller checks the buffer for a
/// short read.
VPRuntimePositionHead_t vpReadRuntimePositionHead(RawMemBuffer* pBuffer);

/// Largest position variance (cm^2) a runtime image may restore: a standard deviation of 10 km.
constexpr double VP_MAX_RESTORED_VARIANCE = 1e12;
/// Largest heading variance (rad^2) a runtime image may restore.
constexpr double VP_MAX_RESTORED_HEADING_VARIANCE = 100.0;
/// Whether a covariance (cm^2) and a heading variance read from a runtime image can be taken:
/// each unknown (-1) or finite within the bounds above.
bool vpRestoredVariancesInRange(const double adCovCm[4], double dHeadingVariance);

/// Covariance (cm^2) to (1e-5 degree)^2 at latitude dLat: xx, xy, yy; unknown gives three -1.
void vpKFCovCmToDeg(const double adCovCm[4], double dLat, double adDeg[3]);
/// (1e-5 degree)^2 back to cm^2 at latitude dLat; a first element of -1 gives four -1.
void vpKFCovDegToCm(const double adDeg[3], double dLat, double adCovCm[4]);
