// OnOffRoad: the map matcher's on-road state and the three on/off-road ratios of the cycle.
#pragma once

#include <cstdint>

/// Internal states.
constexpr int32_t PL_ROAD_OFF = 0;
constexpr int32_t PL_ROAD_ON = 1;
constexpr int32_t PL_ROAD_ON_DR_START = 2;
constexpr int32_t PL_ROAD_ON_CHECK = 3;
constexpr int32_t PL_ROAD_LEAVING_OFF = 4;

struct OnOffRoad {
    uint8_t IsOnRoad = 0;
    int32_t InternalState = PL_ROAD_OFF;
    int32_t DistanceOnRoad = 0;
    int32_t counterA = 0;
    uint32_t DistanceUnkOff = 0;
    uint32_t counterB = 0;
    uint32_t evidence = 0;
    uint32_t detour = 0;
    int32_t totalDistance = 0;
    int32_t state3Distance = 0;
    uint8_t DRValid = 0;
    int32_t DRPosStart[2] = {};  ///< {lon, lat}
    float ratios[3] = {0.40f, 0.70f, 0.65f};
    int32_t previousState = PL_ROAD_OFF;
    // DR monitor flags: position fit (kept twice, the second read by the feedback), heading fit,
    // the monitor's own on-road flag.
    uint8_t drPosFit = 0;
    uint8_t drHdgFit = 0;
    uint8_t drPosFit2 = 0;
    uint8_t drOnRoad = 1;
    int32_t distanceSums[2] = {};  ///< the feedback adds closed turns' distance and |turn|
    uint8_t gpsOnRoad = 0;  ///< GNSS on-road as the gyro processor judges it
};

/// The on-road flag.
inline bool vpPLOnRoad(const OnOffRoad& r)
{
    return r.IsOnRoad != 0;
}

/// The initial values; the total distance and the DR start position keep theirs.
void vpplOnOffRoadInit(OnOffRoad* pState);
/// Stores the state; returns the previous one.
int32_t vpplSetOnOffRoadState(OnOffRoad* pState, int32_t i32State);
/// The DR on/off-road monitor: a candidate at `i32Distance` cm with probability `i32Prob`
/// (scale 1024) against the threshold `i32Threshold`.
void vpplDRMonitor(OnOffRoad* pState, int32_t i32Threshold, int32_t i32Distance, int32_t i32Prob);
