// The turn detector of the map matcher: it follows the best candidate's map heading in pieces of
// about 25 m, recognises the start and end of a turn and compares the dead-reckoned turn angle
// with the map's heading change.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpflmsg.h"
#include "zel/pos/vp/vpplfwd.h"

struct PLFeedback;

/// Pieces the detector keeps.
constexpr uint32_t PL_TURN_ENTRIES = 6;
/// States: in a turn, turn evaluated, initial.
constexpr uint32_t PL_TURN_IN_TURN = 0;
constexpr uint32_t PL_TURN_EVALUATED = 1;
constexpr uint32_t PL_TURN_INITIAL = 2;

struct PLTurnEntry {
    int32_t distance = 0;  ///< cm
    int32_t angle = 0;     ///< ten times the summed DR heading change (1/100 degree): millidegrees
    int32_t heading = 0;   ///< map heading, millidegrees
};

struct PLTurnInfo {
    uint32_t state = PL_TURN_INITIAL;
    PLTurnEntry entries[PL_TURN_ENTRIES];
    uint32_t n = 0;
    int32_t accAngle = 0;          ///< accumulated turn angle, millidegrees
    int32_t refHeading = 0;        ///< map heading at the start of the turn
    int32_t endHeading = 0;        ///< map heading at its end
    int32_t firstChangedHeading = 0;
    uint8_t headingChanged = 0;
    int32_t change = 0;            ///< map heading change from the reference to the end
    int32_t changeFirst = 0;       ///< ... from the first changed heading to the end
    int32_t accAtEnd = 0;          ///< accumulated angle at the end
    uint8_t turnMatched = 0;
    uint8_t spare = 0;
    uint8_t turnStartSeen = 0;
};

/// The result of one detector step.
struct PLTurnOutput {
    int32_t angle = 0;   ///< accumulated turn angle of an evaluated turn
    int32_t change = 0;  ///< matched map heading change
    uint8_t valid = 0;
};

/// State 2, entries, index, angles, headings and flags 0.
void vpplTurnInfoInit(PLTurnInfo* pInfo);
/// One detector step with the cycle's summed delta record; the map heading is the feedback's,
/// into which the turn flags are written.
void vpplTurnDetectStep(PLTurnInfo* pInfo, PLFeedback* pFeedback, const PLFLData* pData, const DRDeltaInfo* pDelta,
                        PLTurnOutput* pOut);
/// The PL's detector step (its turnInfo and feedback); 0.
int vpplUpdateTurnDetect(PL* pPL, const PLFLData* pData, const DRDeltaInfo* pDelta, PLTurnOutput* pOut);
/// 1 when the evaluated turn matches the map, with the matched heading change; else 0.
int vpplTurnMatchesMap(const PLFLData* pData, const PLTurnInfo* pInfo, int32_t* pChange);
