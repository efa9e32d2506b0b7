// The fusion layer's result callbacks that map matching and the framework read after a step, the
// vehicle-state set and the GNSS-only switch.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpflposition.h"
#include "zel/pos/vp/vpflmsg.h"

struct FL;

/// The reason bit of an external GNSS-only request.
constexpr uint32_t VPFL_GPSONLY_EXTERNAL = 0x80000000u;

/// Selector 1: the distance of the last DR update; otherwise the distance of the step.
int FLGetDistanceCB(FL* hFL, int32_t* pDist, double* pVariance, int32_t i32Selector);
int FLGetSpeedCB(FL* hFL, int32_t* pSpeed, double* pVariance);
int vpFLGetDRPositionCB(FL* hFL, FLPositionInfo* pDRPos, int32_t* pGPSReset);
/// The fix the filter used in this step; position 0, covariance -1 and time 0 without one.
int vpFLGetGPSPositionCB(FL* hFL, FLPositionInfo* pGPSPos, int32_t* pGPSTime);
/// 1/1000 degree and (1/1000 degree)^2.
int FLGetDRHeadingCB(FL* hFL, int32_t* pHdg, double* pVariance);
int FLGetGPSHeadingCB(FL* hFL, int32_t* pHdg, double* pVariance);
int FLGetDRDeltaInfoCB(FL* hFL, DRDeltaInfo** ppDeltaInfo, int32_t* pNumDeltas);
int FLGetGPSConfigCB(FL* hFL, GPSOnlyInfo* pGPSOnlyInfo);
/// Flags bit 0: the position, bit 1: the heading; 2147483647 marks an invalid value.
int FLSetVehicleStateCB(FL* hFL, uint16_t ui16Flags, int32_t i32Lon, int32_t i32Lat, int32_t i32Heading,
                        int32_t i32Source);
/// Mode 1 switches GNSS-only on for the reasons in `ui32Reasons`, mode 0 clears them; -1 while
/// other reasons remain or for another mode.
int vpFLSetGPSOnlyMode(FL* pFL, uint8_t ui8Mode, uint32_t ui32Reasons);
/// The filter's GNSS speed rounded, when it used a fix in this step; else 0.
int vpFLGetGPSSpeed(FL* pFL, int32_t* pi32Speed);
/// The change between the last two fixes of this step.
int vpFLGetGPSFixDeltaInfo(FL* pFL, GPSFixDeltaInfo* pInfo);
/// Sets every field to 0.
void vpFLGPSFixDeltaInfoClear(GPSFixDeltaInfo* pInfo);
/// 1 when forced, or when GNSS is the only registered position source.
int vpFLIsGPSOnly(FL* pFL);

/// The table through which map matching drives the fusion layer; entry 0 is the layer itself.
struct FLCallBacks {
    FL* hFL;
    int (*pfStartPositioning)(FL*, uint32_t);
    int (*pfEndPositioning)(FL*, const void*);
    int (*pfSetVehicleState)(FL*, uint16_t, int32_t, int32_t, int32_t, int32_t);  ///< optional
    int (*pfGetDistance)(FL*, int32_t*, double*, int32_t);
    int (*pfGetSpeed)(FL*, int32_t*, double*);
    int (*pfGetDRPosition)(FL*, FLPositionInfo*, int32_t*);
    int (*pfGetGPSPosition)(FL*, FLPositionInfo*, int32_t*);
    int (*pfGetDRHeading)(FL*, int32_t*, double*);
    int (*pfGetGPSHeading)(FL*, int32_t*, double*);
    int (*pfGetDRDeltaInfo)(FL*, DRDeltaInfo**, int32_t*);
    int (*pfGetGPSConfig)(FL*, GPSOnlyInfo*);
};

/// The table of a fusion layer with every entry filled.
FLCallBacks vpFLMakeCallBacks(FL* pFL);
