// OnOffRoad: the map matcher's on-road state and the three on/off-road ratios of the cycle.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpdbid.h"
#include "zel/pos/vp/vpflcb.h"

/// Internal states.
constexpr int32_t PL_ROAD_OFF = 0;
constexpr int32_t PL_ROAD_ON = 1;
constexpr int32_t PL_ROAD_ON_DR_START = 2;
constexpr int32_t PL_ROAD_ON_CHECK = 3;
constexpr int32_t PL_ROAD_LEAVING_OFF = 4;

/// No lateral reference side.
constexpr int32_t PL_SIDE_NONE = 2;

/// What the state keeps of the segment of the last on-road confirmation.
struct PLOnRoadSegment {
    VPDBId segmentID;       ///< all bytes 0xEE without a segment
    int32_t length = 0;
    int32_t roadWidth = 0;
};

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
    /// DR position and covariance: refreshed every cycle in state 1, and taken with DRPosStart.
    FLPositionInfo flCopy[2] = {{0, 0, {-1.0, -1.0, -1.0, -1.0}}, {0, 0, {-1.0, -1.0, -1.0, -1.0}}};
    float ratios[3] = {0.40f, 0.70f, 0.65f};
    int32_t previousState = PL_ROAD_OFF;
    PLOnRoadSegment lastOnRoadSeg;
    // DR monitor flags: position fit (kept twice, the second read by the feedback), heading fit,
    // the monitor's own on-road flag.
    uint8_t drPosFit = 0;
    uint8_t drHdgFit = 0;
    uint8_t drPosFit2 = 0;
    uint8_t drOnRoad = 1;
    int32_t distanceSums[2] = {};  ///< the feedback adds closed turns' distance and |turn|
    uint8_t gpsOnRoad = 0;  ///< GNSS on-road as the gyro processor judges it
    /// Lateral distance (cm) of the DR position from the best DR segment when the check began
    /// (0: none yet), and the side of the DR position (0, 1; PL_SIDE_NONE).
    int32_t lateralRef = 0;
    int32_t lateralSide = PL_SIDE_NONE;
};

/// The on-road flag.
inline bool vpPLOnRoad(const OnOffRoad& r)
{
    return r.IsOnRoad != 0;
}

/// The initial values; the total distance and the DR start position keep theirs.
void vpplOnOffRoadInit(OnOffRoad* pState);
/// The last on-road segment without identifiers.
void vpplOnOffRoadClearSegment(OnOffRoad* pState);
/// Stores the state; returns the previous one.
int32_t vpplSetOnOffRoadState(OnOffRoad* pState, int32_t i32State);
/// The DR on/off-road monitor: a candidate at `i32Distance` cm with probability `i32Prob`
/// (scale 1024) against the threshold `i32Threshold`.
void vpplDRMonitor(OnOffRoad* pState, int32_t i32Threshold, int32_t i32Distance, int32_t i32Prob);
