// FLCallBacks: the fusion layer's callback table through which PL runs the dead-reckoning step
// and reads its results, with the records the entries hand over.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpflmsg.h"

struct VPObject;
struct PLFeedback;

/// A position {lon, lat} in 1e-5 degree with its covariance {var lat, cov, cov, var lon} in
/// (1e-5 degree)²; -1 in every covariance element when unknown.
struct VPPositionCov_t {
    int32_t i32Lon = 0;
    int32_t i32Lat = 0;
    double adCov[4] = {-1.0, -1.0, -1.0, -1.0};
};

/// The fusion layer's GPS-only state.
struct GPSOnlyInfo {
    uint8_t ui8GPSOnly = 0;    ///< 1 while dead reckoning runs from GPS alone
    int16_t i16Quality = 0;
    uint8_t ui8StatusA = 0;
    uint8_t ui8StatusB = 0;
};

using FLStartPositioningFunc = int (*)(VPObject* hFL, uint32_t ui32StepTime);
using FLEndPositioningFunc = int (*)(VPObject* hFL, PLFeedback* pFeedback);
using FLSetVehicleStateFunc = int (*)(VPObject* hFL, uint16_t ui16Flags, int32_t i32Lon, int32_t i32Lat,
                                      int32_t i32Heading, int32_t i32Source);
using FLGetDistanceFunc = int (*)(VPObject* hFL, int32_t* pDist, double* pVariance, int32_t i32Selector);
using FLGetSpeedFunc = int (*)(VPObject* hFL, int32_t* pSpeed, double* pVariance);
using FLGetDRPositionFunc = int (*)(VPObject* hFL, VPPositionCov_t* pDRPos, int32_t* pGPSReset);
using FLGetGPSPositionFunc = int (*)(VPObject* hFL, VPPositionCov_t* pGPSPos, int32_t* pGPSTime);
using FLGetHeadingFunc = int (*)(VPObject* hFL, int32_t* pHdg, double* pVariance);
using FLGetDRDeltaInfoFunc = int (*)(VPObject* hFL, DRDeltaInfo** ppDeltaInfo, int32_t* pNumDeltas);
using FLGetGPSConfigFunc = int (*)(VPObject* hFL, GPSOnlyInfo* pGPSOnlyInfo);

/// Entry 0 is the fusion layer; entries 1 to 11 its operations. Entry 3 is optional.
struct FLCallBacks {
    VPObject* hFL = nullptr;
    FLStartPositioningFunc vpFLStartPositioning = nullptr;  // 1
    FLEndPositioningFunc FLEndPositioningCB = nullptr;      // 2
    FLSetVehicleStateFunc FLSetVehicleStateCB = nullptr;    // 3
    FLGetDistanceFunc FLGetDistanceCB = nullptr;            // 4
    FLGetSpeedFunc FLGetSpeedCB = nullptr;                  // 5
    FLGetDRPositionFunc vpFLGetDRPositionCB = nullptr;      // 6
    FLGetGPSPositionFunc vpFLGetGPSPositionCB = nullptr;    // 7
    FLGetHeadingFunc FLGetDRHeadingCB = nullptr;            // 8
    FLGetHeadingFunc FLGetGPSHeadingCB = nullptr;           // 9
    FLGetDRDeltaInfoFunc FLGetDRDeltaInfoCB = nullptr;      // 10
    FLGetGPSConfigFunc FLGetGPSConfigCB = nullptr;          // 11
};
