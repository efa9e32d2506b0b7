// Diagnostics of the map matcher: slot consistency check and identifier text.
#include "zel/pos/vp/vppldbg.h"

#include <cstdio>
#include <iterator>
#include <sstream>

#include "utlist.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vplistview.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplsegment.h"

namespace {

// A violation test of one slot (d1) or a pair of consecutive slots (d1, d2) against the segment
// length L and the slot length s; `overlap` marks the rules of slots closer than a slot length.
struct SlotRule {
    // Violation text, logged as it stands when the test returns true; both distances are measured
    // from the same end of the segment as its length L.
    const char* text;
    bool (*violated)(int32_t d1, int32_t d2, int32_t L, int32_t s);
    bool overlap;
};

// checkList indexes this table with the direction itself, so each row must stay at the value of
// its direction constant. A left-to-right slot covers d to d + s, a right-to-left slot d - s to d.
// With L = 1000 and s = 100 the first row accepts d = 900 and rejects 901; the second accepts 100
// and rejects 99.
const SlotRule kSingleRules[2] = {
    {" SlotCheck: LtoR: Dist not ok ", [](int32_t d, int32_t, int32_t L, int32_t s) { return d < 0 || L < d + s; },
     false},
    {" SlotCheck: RtoL: Dist not ok ", [](int32_t d, int32_t, int32_t L, int32_t s) { return d - s < 0 || L < d; },
     false},
};

const SlotRule kPairRulesLtoR[] = {
    {" SlotCheck: LtoR: Dist < 0 ", [](int32_t a, int32_t b, int32_t, int32_t) { return a < 0 || b < 0; }, false},
    {" SlotCheck: LtoR: Dist > Segment Length",
     [](int32_t a, int32_t b, int32_t L, int32_t s) { return L < a + s || L < b + s; }, false},
    {" SlotCheck: LtoR: overlapping", [](int32_t a, int32_t b, int32_t, int32_t s) { return b < a + s; }, true},
};

// Needs as many rows as kPairRulesLtoR, whose size bounds the loop over either table. With s =
// 100, slots at 300 and 380 overlap because 380 - 100 = 280 lies before 300.
const SlotRule kPairRulesRtoL[] = {
    {" SlotCheck: RtoL: Dist < 0 ", [](int32_t a, int32_t b, int32_t, int32_t s) { return a - s < 0 || b - s < 0; },
     false},
    {" SlotCheck: RtoL: Dist > Segment Length",
     [](int32_t a, int32_t b, int32_t L, int32_t) { return L < a || L < b; }, false},
    {" SlotCheck: RtoL: overlapping", [](int32_t a, int32_t b, int32_t, int32_t s) { return b - s < a; }, true},
};

// Positions count from 1. A missing slot reads as distance 0 and is then tested like a real one.
int32_t distanceAt(const VPListView& slots, int32_t i)
{
    const auto* p = static_cast<const PLSlot*>(vpListViewAt(slots, i));
    return p != nullptr ? p->distance : 0;
}

// 1 when a violation was found, 0 when none, negative on a list failure; the overlap rules only
// with `bOverlap`.
int checkList(utErrList_o* hErr, utList_o* hList, int direction, int32_t L, int32_t s, bool bOverlap)
{
    if (hList == nullptr) {
        return 0;
    }
    VPListView slots;
    const int32_t n = vpListViewOf(hList, &slots);
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, "");
    }
    int found = 0;
    // Logs the violation and lets the check go on, so one pass can report several rules and slots.
    auto report = [&](const SlotRule& rule) {
        (void)VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_NOT_IMPL, rule.text);
        found = 1;
    };
    // A lone slot forms no pair, so the loop below would skip it. An empty list falls through to
    // that loop and yields 0.
    if (n == 1) {
        if (kSingleRules[direction].violated(distanceAt(slots, 1), 0, L, s)) {
            report(kSingleRules[direction]);
        }
        return found;
    }
    const SlotRule* rules = direction == VP_LEFT_TO_RIGHT ? kPairRulesLtoR : kPairRulesRtoL;
    // Inner slots belong to two pairs: with three slots, a middle one out of range is reported
    // twice.
    for (int32_t i = 1; i < n; ++i) {
        const int32_t a = distanceAt(slots, i);
        const int32_t b = distanceAt(slots, i + 1);
        for (std::size_t r = 0; r < std::size(kPairRulesLtoR); ++r) {
            if ((bOverlap || !rules[r].overlap) && rules[r].violated(a, b, L, s)) {
                report(rules[r]);
            }
        }
    }
    return found;
}

bool checkSegment(PL* pPL, PLSegment* pSegment, bool bOverlap)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    bool bFound = false;
    for (int direction : {VP_LEFT_TO_RIGHT, VP_RIGHT_TO_LEFT}) {
        const int iResult =
            checkList(hErr, pSegment->slotList[direction], direction, pSegment->length, pPL->slotLength, bOverlap);
        // A list failure also discards a violation already found in the other direction, though
        // its report stays in the error list.
        if (iResult < 0) {
            return false;
        }
        bFound = bFound || iResult > 0;
    }
    return bFound;
}

}  // namespace

bool SlotCheck(PL* pPL, PLSegment* pSegment)
{
    return checkSegment(pPL, pSegment, true);
}

bool SlotCheckPositions(PL* pPL, PLSegment* pSegment)
{
    return checkSegment(pPL, pSegment, false);
}

std::string vpPLDBIdText(const VPDBId& id)
{
    std::ostringstream out;
    out << id.toGlobalLinkId();
    return out.str();
}

char* vpPLDBIdText(const VPDBId& id, char* pszBuffer, std::size_t size)
{
    // A null buffer or size 0 leaves memory untouched; otherwise snprintf cuts long text and still
    // terminates it.
    if (pszBuffer != nullptr && size > 0) {
        std::snprintf(pszBuffer, size, "%s", vpPLDBIdText(id).c_str());
    }
    return pszBuffer;
}
