// The turn detector: pieces of the best candidate's map heading, turn start and end, and the
// comparison of the evaluated turn with the map.
#include "zel/pos/vp/vpplturn.h"

#include <cstdlib>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplfeedback.h"

namespace {

constexpr int32_t kStartAngle = 1100;       ///< |angle| above which a turn starts
constexpr int32_t kStraightAngle = 1099;    ///< |angle| up to which a piece is straight again
constexpr int32_t kStraightDist = 1001;     ///< cm of a straight piece that ends a turn
constexpr int32_t kBendAngle = 2701;        ///< |angle| of each half of an S-bend
constexpr int32_t kBendReversal = 1001;     ///< the change between the halves
constexpr int32_t kPieceDist = 2501;        ///< cm that complete a piece
constexpr int32_t kMatchAngle = 5000;       ///< |accumulated angle| from which a turn is compared
constexpr int32_t kWideTurn = 40000;
constexpr int32_t kNarrowTolerance = 10000;
constexpr int32_t kWideTolerance = 90000;
constexpr int32_t kThreeQuarters = 270000;

bool opposite(int32_t a, int32_t b)
{
    return (a > 0 && b < 0) || (a < 0 && b > 0);
}

// A map heading change turned towards the sign of the DR turn.
int32_t unwrapTowards(int32_t change, int32_t turn)
{
    if (turn > 0 && change < 0) {
        return change + VP_HEADING_FULL;
    }
    if (turn < 0 && change > 0) {
        return change - VP_HEADING_FULL;
    }
    return change;
}

// Completes a piece; moves the entries down once all six are used.
void countPiece(PLTurnInfo* t, const PLTurnEntry& e)
{
    if (e.distance >= kPieceDist && t->n <= PL_TURN_ENTRIES - 1) {
        ++t->n;
        if (t->state == PL_TURN_IN_TURN) {
            t->accAngle += e.angle;
        }
    }
}

void shiftEntries(PLTurnInfo* t)
{
    if (t->n < PL_TURN_ENTRIES) {
        return;
    }
    for (uint32_t i = 1; i < PL_TURN_ENTRIES; ++i) {
        t->entries[i - 1] = t->entries[i];
    }
    t->entries[PL_TURN_ENTRIES - 1] = PLTurnEntry();
    t->n = PL_TURN_ENTRIES - 1;
}

void startTurn(PLTurnInfo* t, PLFeedback* f, int32_t heading, uint8_t startSeen)
{
    t->refHeading = heading;
    t->state = PL_TURN_IN_TURN;
    t->headingChanged = 0;
    t->turnStartSeen = startSeen;
    f->curveStart = 1;
}

// The end of a turn at entry E; `reversal` for an S-bend, after which the next turn starts.
void endTurn(PLTurnInfo* t, PLFeedback* f, const PLFLData* pData, const PLTurnEntry& e, bool reversal,
             PLTurnOutput* pOut)
{
    const int32_t m = e.heading;
    t->state = PL_TURN_EVALUATED;
    t->endHeading = m;
    t->change = m - t->refHeading;
    t->changeFirst = m - t->firstChangedHeading;
    t->accAngle += e.angle;
    pOut->angle = t->accAngle;
    t->accAtEnd = t->accAngle;
    if (std::abs(t->accAngle) >= kMatchAngle) {
        t->change = unwrapTowards(t->change, t->accAngle);
        t->changeFirst = unwrapTowards(t->changeFirst, t->accAngle);
        int32_t matched = 0;
        if (vpplTurnMatchesMap(pData, t, &matched) != 0) {
            t->turnMatched = 1;
            pOut->change = matched;
            pOut->valid = 1;
        }
    }
    f->curveEnd = 1;
    f->mapHeadingChangeValid = pOut->valid;
    f->mapHeadingChange = pOut->valid != 0 ? pOut->change : 0;
    f->curveAccepted = !reversal && t->turnStartSeen != 0 ? 1 : 0;
    t->accAngle = 0;
    ++t->n;
    if (reversal) {
        startTurn(t, f, e.heading, 0);
        t->accAngle = e.angle;
    }
}

}  // namespace

void vpplTurnInfoInit(PLTurnInfo* pInfo)
{
    *pInfo = PLTurnInfo();
}

void vpplTurnDetectStep(PLTurnInfo* t, PLFeedback* f, const PLFLData* pData, const DRDeltaInfo* pDelta,
                        PLTurnOutput* pOut)
{
    const int32_t m = f->mapHeading;
    PLTurnEntry& e = t->entries[t->n];
    e.distance += pDelta->i32Distance;
    e.angle += 10 * pDelta->i32HeadingChange;
    e.heading = m;
    pOut->valid = 0;
    f->curveStart = 0;
    f->curveEnd = 0;
    if (t->state != PL_TURN_IN_TURN) {
        if (std::abs(e.angle) > kStartAngle) {
            startTurn(t, f, m, 1);
        }
        countPiece(t, e);
        shiftEntries(t);
        return;
    }
    if (m != t->refHeading && t->headingChanged == 0) {
        t->firstChangedHeading = m;
        t->headingChanged = 1;
    }
    bool reversal = false;
    if (t->n > 0) {
        const int32_t prev = t->entries[t->n - 1].angle;
        reversal = std::abs(e.angle) >= kBendAngle && std::abs(prev) >= kBendAngle && opposite(e.angle, prev) &&
                   std::abs(e.angle - prev) >= kBendReversal;
    }
    const bool straight = std::abs(e.angle) <= kStraightAngle && e.distance >= kStraightDist;
    if (reversal || straight) {
        endTurn(t, f, pData, e, reversal, pOut);
    } else {
        countPiece(t, e);
    }
    shiftEntries(t);
}

int vpplUpdateTurnDetect(PL* pPL, const PLFLData* pData, const DRDeltaInfo* pDelta, PLTurnOutput* pOut)
{
    vpplTurnDetectStep(&pPL->turnInfo, &pPL->feedback, pData, pDelta, pOut);
    return 0;
}

int vpplTurnMatchesMap(const PLFLData* pData, const PLTurnInfo* pInfo, int32_t* pChange)
{
    const int32_t a = pInfo->change;
    const int32_t c = pInfo->changeFirst;
    const int32_t d = pInfo->accAtEnd;
    if (std::abs(a) <= kMatchAngle || pInfo->endHeading <= 0 || pInfo->refHeading <= 0) {
        return 0;
    }
    const int32_t e = std::abs(d - c);
    const int32_t f = std::abs(d - a);
    const int32_t fifth = std::abs(d) / 5;
    if (!(e < fifth || f < fifth)) {
        return 0;
    }
    int32_t dr = pData->drHdg;
    const int32_t end = pInfo->endHeading;
    if (dr < VP_HEADING_QUARTER && end > kThreeQuarters) {
        dr += VP_HEADING_FULL;
    } else if (dr > kThreeQuarters && end < VP_HEADING_QUARTER) {
        dr -= VP_HEADING_FULL;
    }
    const int32_t tolerance = std::abs(d) < kWideTurn ? kNarrowTolerance : kWideTolerance;
    if (std::abs(dr - end) > tolerance) {
        return 0;
    }
    *pChange = e < f ? c : a;
    return 1;
}
