// GPSPosition_t: a GNSS fix as the Kalman filter keeps it, and the delta between two fixes.
#pragma once

#include <cstdint>

#include "zel/pos/vp/drposition.h"

class RawMemBuffer;

/// Marker of an invalid integer value.
constexpr int32_t VP_GPS_INVALID_VALUE = -1000000;

struct GPSPosition_t : DRPosition_t {
    double dSecondAngle = 0.0;                   ///< rad
    int32_t i32Speed = VP_GPS_INVALID_VALUE;     ///< cm/s
    int32_t i32Further = VP_GPS_INVALID_VALUE;
    int32_t i32FixIndex = 0;                     ///< counts fixes
    int32_t i32Further2 = 0;
};

/// The change between two consecutive fixes.
struct GPSPositionDelta_t {
    double dSpeed;          ///< the newer fix's speed figure
    double dSpeedMean;      ///< integer mean of both speed figures
    double dValue;          ///< passed in by the caller
    double dHeadingDiff;    ///< newer minus older, in [-pi, pi]
    int32_t i32IndexDiff;   ///< newer minus older
    int32_t i32Further;     ///< the newer fix's further value
    double dSecondAngleDiff;  ///< in [-pi, pi] for index differences 0 and 1, else -1000000
};

void vpGPSPositionDelta(GPSPositionDelta_t* pDelta, const GPSPosition_t& newer, const GPSPosition_t& older,
                        double dValue);

/// Writes the fix into the FL runtime block when the runtime version is above 17.
int vpSaveGPSPosRecord(const GPSPosition_t* pRecord, RawMemBuffer* pBuffer, uint8_t ui8FLRuntimeVersion);
/// Reads a fix written by vpSaveGPSPosRecord; a short block fails and leaves the record as it was.
int vpRestoreGPSPosRecord(GPSPosition_t* pRecord, RawMemBuffer* pBuffer, uint8_t ui8FLRuntimeVersion);
