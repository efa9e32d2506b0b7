// PLFeedback: what the map matcher hands the fusion layer at the end of a cycle: the matched
// position and heading with their weights, the map heading and distance, the candidate separation
// and the curve flags of the turn detector.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vpplfwd.h"

/// Position kinds the filter acts on.
constexpr int32_t PL_FB_POS_NONE = 0;
constexpr int32_t PL_FB_POS_FUSE = 1;
constexpr int32_t PL_FB_POS_SET = 2;
constexpr int32_t PL_FB_POS_FUSE_MATCHED = 4;
/// Heading kinds the filter acts on.
constexpr int32_t PL_FB_HDG_NONE = 0;
constexpr int32_t PL_FB_HDG_SET_5DEG = 1;
constexpr int32_t PL_FB_HDG_SET = 2;
constexpr int32_t PL_FB_HDG_FUSE = 3;
/// The candidate separation of a best candidate without a competitor, per mille.
constexpr int32_t PL_SEPARATION_NONE = 1000;

struct PLFeedback {
    uint32_t flagWord = 0;           ///< cleared by the cycle before the feedback is built
    uint8_t onRoad = 0;              ///< 0 allows the covariance inflation
    int32_t positionKind = PL_FB_POS_NONE;
    int32_t reason = 0;
    /// Matched position (1e-5 degree) and its covariance {lat-lat, lat-lon, lon-lat, lon-lon} in
    /// (1e-5 degree)^2; a first element of -1: none.
    FLPositionInfo position{0, 0, {-1.0, -1.0, -1.0, -1.0}};
    int32_t posMode = 0;             ///< kind 2: 1 fuse, else reset
    int32_t hdgKind = PL_FB_HDG_NONE;
    int32_t heading = 0;             ///< 1/1000 degree
    double bestProb = -1.0;
    double hdgVar = -1.0;            ///< (1/1000 degree)^2
    double hdgWeight = 0.0;
    int32_t mapHeading = -1000000;   ///< of the matched road, 1/1000 degree
    uint8_t curveStart = 0;          ///< the turn detector saw a turn start
    uint8_t curveEnd = 0;            ///< ... evaluated a turn
    uint8_t curveAccepted = 0;       ///< ... closed a turn it saw start
    uint8_t mapHeadingChangeValid = 0;  ///< ... matched the turn to the map
    int32_t mapHeadingChange = 0;    ///< 1/1000 degree over the curve
    int32_t mapReference = -1;
    int32_t mapDistance = -1;        ///< cm along the matched road
    int32_t separation = 0;          ///< per mille or an evaluator code
};

/// The feedback of the cycle into the PL's record: position, heading, map fields, separation and
/// the turn detector's curve flags; 0 or a list or callback error.
int vpPLUpdateFeedbackForFL(PL* pPL, const PLFLData* pData);
/// The position and heading part of the feedback from the fusion decision.
int vpplBuildPositionFeedback(PL* pPL, const PLFLData* pData, PLFeedback* pFeedback);
/// 1 when the on-road state and the driving allow a position feedback now.
int vpplFeedbackMode(PL* pPL);
