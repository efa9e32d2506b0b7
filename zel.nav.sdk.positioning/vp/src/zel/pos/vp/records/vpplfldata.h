// PLFLData: PL's copy of the fusion layer's results of one cycle (copied whole when duplicated).
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpflposition.h"

/// The pressure-sensor processor's height output as the slot 3D rating reads it.
struct PLHeightData {
    uint8_t pitchValid = 0;
    int32_t pitch = 0;          ///< road pitch, millidegrees
    double pitchVar = -1.0;
    double pitchVarCopy = -1.0; ///< the variance the rating reads
    uint8_t heightValid = 0;
    int32_t height = 0;         ///< cm
    double heightVar = -1.0;
};

struct PLFLData {
    FLPositionInfo dr{0, 0, {-1.0, -1.0, -1.0, -1.0}};               ///< DR position and covariance; -1 when unknown
    uint8_t drPosValid = 0;           ///< in range with a positive-definite covariance
    int32_t drPosCopy[2] = {};        ///< {lon, lat} copy when valid, else 0
    float drInfo[3] = {};             ///< information matrix {var lon/det, -cov/det, var lat/det}
    uint8_t drHdgValid = 0;
    int32_t drHdg = 0;                ///< millidegrees
    double drHdgVar = -1.0;           ///< millidegrees², -1 when unknown
    double drHdgVarW = -1.0;          ///< drHdgVar weighted
    uint8_t prevDrHdgValid = 0;
    int32_t prevDrHdg = 0;
    double prevDrHdgVar = -1.0;
    double prevDrHdgVarW = -1.0;
    uint8_t distValid = 0;
    int32_t dist = 0;                 ///< cm since the previous cycle, signed
    double distVar = -1.0;
    uint8_t speedValid = 0;
    int32_t speed = 0;                ///< cm/s
    double speedVar = -1.0;
    uint8_t prevSpeedValid = 0;
    int32_t prevSpeed = 0;
    double prevSpeedVar = -1.0;
    uint8_t speedValidCopy = 0;
    int32_t flSpeed = 0;              ///< the Kalman filter's own speed, cm/s
    double speedVarCopy = -1.0;
    int32_t searchRadius = 7500;      ///< cm
    GPSOnlyInfo gpsOnly{};
    FLPositionInfo gps{0, 0, {-1.0, -1.0, -1.0, -1.0}};              ///< GPS position and covariance; -1 when unknown
    uint8_t gpsHdgValid = 0;
    int32_t gpsHdg = 0;
    double gpsHdgVar = -1.0;
    uint8_t gpsFlagA = 0;
    uint32_t gpsSpeed = 0;
    uint8_t gpsFlagB = 0;
    uint32_t gpsAux = 0;
    uint32_t gpsTime = 0;             ///< ms, 0: no GPS position this cycle
    PLHeightData height;
    uint8_t reverse = 0;
};
