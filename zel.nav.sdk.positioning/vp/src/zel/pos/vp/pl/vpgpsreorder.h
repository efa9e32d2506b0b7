// GPS reorder: lets a lower-ranked candidate take the head of the PO candidate list when the GNSS
// position supports it better in two consecutive cycles. A member of the map-matching object.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/records/vpdbid.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vpplfwd.h"

class VPGPSReorder {
public:
    VPGPSReorder() { reset(); }

    /// Last segment invalid, last super segment 0, swap pending false.
    void reset();

    /// May exchange the head of the list with an alternative; 0 or positive, or a negative code.
    int32_t checkAndReorderCandidatesByGPS(PLSeg* pBestGpsSegment, utList_o* hPOCandidates,
                                           const GPSDOPMsg_t* pGpsQuality);

    /// The alternative should lead: it lies on or closer to the best GNSS segment and is not much
    /// worse in probability and heading. Writes log lines only.
    bool reorderByGPS(const PLOutCandidate* pHead, const PLOutCandidate* pAlternative, const PLSeg* pBestGpsSegment) const;
    /// The GNSS fix is good enough for the reorder.
    bool verifyGpsSignal(const GPSDOPMsg_t* pGpsQuality) const;
    /// Exchanges the head with the alternative at index i, all or nothing; 0 or a negative code.
    int32_t exchangeCandidates(PLOutCandidate* pHead, PLOutCandidate* pAlternative, int32_t i32Index,
                               utList_o* hPOCandidates) const;

    /// Relative difference of two probabilities in percent; 1000000 when one is below 1.
    static int32_t probDiffPercent(int32_t i32ProbA, int32_t i32ProbB);
    /// How much further the alternative's road heading lies from the driven heading than the head's.
    static int32_t headingDisadvantage(int32_t i32Driven, int32_t i32HeadSegment, int32_t i32AlternativeSegment);
    /// The two candidates come from a common node (false when one is absent).
    static bool sharesSuccessorNode(const PLOutCandidate* pHead, const PLOutCandidate* pAlternative);
    /// The last segment is a link at the node the alternative comes from.
    bool isLastSegmentSuccessorOf(const PLOutCandidate* pAlternative) const;
    /// The segment carries the last super segment and no swap is pending.
    bool isOnLastSuperSegment(const PLSeg* pSegment) const;
    /// The examination limit, one higher while below 5 when the head and the alternative share a
    /// super segment or lie within 10 % in probability.
    static int32_t raiseCandidateLimit(int32_t i32Limit, const PLOutCandidate* pHead, const PLOutCandidate* pAlternative);

    const VPDBId& getLastSegment() const { return m_LastSegment; }
    int16_t getLastSuperSegment() const { return m_i16LastSuperSegment; }
    bool isSwapPending() const { return m_bSwapPending; }

private:
    /// The segment (or none: invalid and 0) becomes the last segment.
    void remember(const PLSeg* pSegment);

    VPDBId m_LastSegment;
    int16_t m_i16LastSuperSegment;
    bool m_bSwapPending;
};
