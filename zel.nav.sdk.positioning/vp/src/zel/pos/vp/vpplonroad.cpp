// OnOffRoad: initial values, the state setter and the DR on/off-road monitor.
#include "zel/pos/vp/vpplonroad.h"

#include <algorithm>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"

namespace {

// Keeps the on-road record of the map matcher in order: it sets the starting values, changes the
// state and runs a separate monitor on dead reckoning. The state setter derives the on-road flag
// from the state, so code that changes the state goes through it. The monitor keeps its own flag
// and fit flags in the same record and does not touch the state.
const char* const kTxtPotentialOnRoad = "DR NEW POTENTIAL OFFROAD  -> ONROAD";
const char* const kTxtFinalOnRoad = "DR NEW FINAL OFFROAD  -> ONROAD";
const char* const kTxtOffRoad = "DR NEW ONROAD  -> OFFROAD";
constexpr float kMinFit = 0.5f;
constexpr float kFitLimit = 0.7f;
constexpr float kFinalProb = 0.9f;
constexpr float kFitRatio = 1.2f;
constexpr float kOffRatio = 2.0f;

void warn(const char* pszText)
{
    (void)VP_ERR_SET(nullptr, UT_ERR_SEV_ERROR, VP_ERR_ID, pszText);
}

}  // namespace

void vpplOnOffRoadInit(OnOffRoad* s)
{
    s->IsOnRoad = 0;
    s->InternalState = PL_ROAD_OFF;
    s->DistanceOnRoad = 0;
    s->counterA = 0;
    s->DistanceUnkOff = 0;
    s->counterB = 0;
    s->evidence = 0;
    s->detour = 0;
    s->state3Distance = 0;
    s->previousState = PL_ROAD_OFF;
    s->distanceSums[0] = 0;
    vpplOnOffRoadClearSegment(s);
}

void vpplOnOffRoadClearSegment(OnOffRoad* s)
{
    s->lastOnRoadSeg = PLOnRoadSegment();
}

int32_t vpplSetOnOffRoadState(OnOffRoad* s, int32_t i32State)
{
    const int32_t previous = s->InternalState;
    s->InternalState = i32State;
    // States 1, 2 and 3 count as on road; state 4 still counts as off road until entry is
    // confirmed.
    s->IsOnRoad = i32State != PL_ROAD_OFF && i32State != PL_ROAD_LEAVING_OFF ? 1 : 0;
    if (i32State == PL_ROAD_OFF) {
        s->distanceSums[0] = 0;
    }
    // Setting the same state again leaves previousState alone, so it names the state before the
    // last real change.
    if (i32State != previous) {
        s->previousState = previous;
    }
    return previous;
}

void vpplDRMonitor(OnOffRoad* s, int32_t i32Threshold, int32_t i32Distance, int32_t i32Prob)
{
    // A road without a width (0 or the invalid marker) gives no ratio.
    if (i32Distance == VP_INVALID_VALUE || i32Prob < 1 || i32Threshold <= 0) {
        return;
    }
    const float p = static_cast<float>(i32Prob) / 1024.0f;
    // The floor of 0.5 means a poor probability can at most double the ratio: 600 cm against 1000
    // with probability 256 gives 0.6 / 0.5 = 1.2.
    const float f = std::max(kMinFit, p);
    const float ratio = (static_cast<float>(i32Distance) / static_cast<float>(i32Threshold)) / f;
    if (ratio <= 1.0f) {
        if (s->drOnRoad == 0) {
            warn(kTxtPotentialOnRoad);
            if (p > kFinalProb) {
                warn(kTxtFinalOnRoad);
                s->drOnRoad = 1;
            }
        }
    } else if (ratio > kOffRatio && s->drOnRoad != 0) {
        warn(kTxtOffRoad);
        s->drOnRoad = 0;
    }
    const uint8_t fit = f < kFitLimit || ratio > kFitRatio || s->drOnRoad == 0 ? 0 : 1;
    s->drPosFit = s->drPosFit2 = fit;
    s->drHdgFit = f >= kFitLimit ? 1 : 0;
}
