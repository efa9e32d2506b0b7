// Diagnostics of the map matcher: slot consistency check and identifier text.
#include "zel/pos/vp/vppldbg.h"

#include <cstdio>
#include <iterator>
#include <sstream>
#include <vector>

#include "utlist.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplsegment.h"

namespace {

// A violation test of one slot (d1) or a pair of consecutive slots (d1, d2) against the segment
// length L and the slot length s.
struct SlotRule {
    const char* text;
    bool (*violated)(int32_t d1, int32_t d2, int32_t L, int32_t s);
};

const SlotRule kSingleRules[2] = {
    {" SlotCheck: LtoR: Dist not ok ", [](int32_t d, int32_t, int32_t L, int32_t s) { return d < 0 || L < d + s; }},
    {" SlotCheck: RtoL: Dist not ok ", [](int32_t d, int32_t, int32_t L, int32_t s) { return d - s < 0 || L < d; }},
};

const SlotRule kPairRulesLtoR[] = {
    {" SlotCheck: LtoR: Dist < 0 ", [](int32_t a, int32_t b, int32_t, int32_t) { return a < 0 || b < 0; }},
    {" SlotCheck: LtoR: Dist > Segment Length",
     [](int32_t a, int32_t b, int32_t L, int32_t s) { return L < a + s || L < b + s; }},
    {" SlotCheck: LtoR: overlapping", [](int32_t a, int32_t b, int32_t, int32_t s) { return b < a + s; }},
};

const SlotRule kPairRulesRtoL[] = {
    {" SlotCheck: RtoL: Dist < 0 ", [](int32_t a, int32_t b, int32_t, int32_t s) { return a - s < 0 || b - s < 0; }},
    {" SlotCheck: RtoL: Dist > Segment Length",
     [](int32_t a, int32_t b, int32_t L, int32_t) { return L < a || L < b; }},
    {" SlotCheck: RtoL: overlapping", [](int32_t a, int32_t b, int32_t, int32_t s) { return b - s < a; }},
};

// 1 when a violation was found, 0 when none, negative on a list failure.
int checkList(utErrList_o* hErr, utList_o* hList, int direction, int32_t L, int32_t s)
{
    if (hList == nullptr) {
        return 0;
    }
    const int32_t n = utListSize(hList);
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, "");
    }
    std::vector<int32_t> d(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        void* pItem = nullptr;
        const int32_t i32Result = utListGetItem(hList, i + 1, &pItem);
        if (i32Result < 0) {
            return VP_ERR_TRACE(hErr, i32Result, "");
        }
        d[static_cast<std::size_t>(i)] = static_cast<const PLSlot*>(pItem)->distance;
    }
    int found = 0;
    auto report = [&](const SlotRule& rule) {
        (void)VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_NOT_IMPL, rule.text);
        found = 1;
    };
    if (n == 1) {
        if (kSingleRules[direction].violated(d[0], 0, L, s)) {
            report(kSingleRules[direction]);
        }
        return found;
    }
    const SlotRule* rules = direction == VP_LEFT_TO_RIGHT ? kPairRulesLtoR : kPairRulesRtoL;
    for (std::size_t i = 0; i + 1 < d.size(); ++i) {
        for (std::size_t r = 0; r < std::size(kPairRulesLtoR); ++r) {
            if (rules[r].violated(d[i], d[i + 1], L, s)) {
                report(rules[r]);
            }
        }
    }
    return found;
}

}  // namespace

bool SlotCheck(PL* pPL, PLSegment* pSegment)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    bool bFound = false;
    for (int direction : {VP_LEFT_TO_RIGHT, VP_RIGHT_TO_LEFT}) {
        const int iResult = checkList(hErr, pSegment->slotList[direction], direction, pSegment->length, pPL->slotLength);
        if (iResult < 0) {
            return false;
        }
        bFound = bFound || iResult > 0;
    }
    return bFound;
}

std::string vpPLDBIdText(const VPDBId& id)
{
    std::ostringstream out;
    out << id.toGlobalLinkId();
    return out.str();
}

char* vpPLDBIdText(const VPDBId& id, char* pszBuffer, std::size_t size)
{
    if (pszBuffer != nullptr && size > 0) {
        std::snprintf(pszBuffer, size, "%s", vpPLDBIdText(id).c_str());
    }
    return pszBuffer;
}
