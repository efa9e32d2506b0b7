// GPS reorder: the GNSS comparison of the head with up to four alternatives and the exchange
// after a second consecutive win.
#include "zel/pos/vp/pl/vpgpsreorder.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "utlist.h"
#include "zel/pos/vp/pl/vpsegflags.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vplogger.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplutil.h"

namespace {

using zel::common::logging::LogLevel;

// Decides from GNSS distances whether another candidate should replace the head of the candidate
// list, and changes the list only on a win that follows an earlier one.
// checkAndReorderCandidatesByGPS() checks the signal, stops early if the head already lies on the
// best segment, and otherwise offers the alternatives to reorderByGPS() until one wins. The first
// win stores the winner's segment and sets m_bSwapPending; a win while the flag is set runs
// exchangeCandidates(). The stored segment, its sequence and the flag also steer the signal
// limits, the early stop and the thresholds of later calls.
const char* const kTxtSizeOrHead = "utListSize | utListGetItem Cand failed";
const char* const kTxtGetCandidate = "utListGetItem Candidates failed";
const char* const kTxtRemoveCand = "utListRemoveItem Cand failed";
const char* const kTxtInsertCand = "vpInsertInOrderedList Cand failed";
const char* const kTxtOnBestSegment = "Best candidate is on best GPS segment.";
const char* const kTxtSwap = "-> Swap candidates!";
const char* const kTxtSameSuperSegment = "Best candidate and GPS candidate have same super segment";
const char* const kTxtNoAdvantage = "Alternative candidate has no advantage. ";

constexpr int32_t kMaxExamined = 5;          ///< the head and four alternatives
// The limits count list positions including the head: 3 means that positions 2 and 3 are examined
// at first.
constexpr int32_t kInitialLimit = 3;
constexpr int32_t kMaxLimit = 5;
constexpr int32_t kOnSegmentDistance = 300;  ///< cm: the head lies on its GNSS segment below this
constexpr double kCloserFactor = 1.25;
constexpr int32_t kCloserMargin = 150;       ///< cm
constexpr int32_t kMaxAlternativeDistance = 999;
// Lies far above every percentage bound, so a pair without usable probabilities fails both tests.
constexpr int32_t kNoProbability = 1000000;
constexpr int32_t kSimilarProbability = 10;  ///< percent
constexpr int kGdopIndex = 4;                ///< PDOP, HDOP, VDOP, a fifth value, GDOP

/// The GDOP limits by fix type; the pending row accepts any fix while a swap is pending.
struct GdopLimit {
    uint32_t fixType;
    uint16_t maxGdop;
};
// The limits are compared with the raw value from the message. Both lie below kPendingMaxGdop, so
// a value refused while a swap is pending cannot pass through this table either.
const GdopLimit kGdopLimits[] = {{3, 3499}, {2, 2499}};
constexpr uint16_t kPendingMaxGdop = 4999;

/// Probability (percent) and heading (millidegrees) bounds of the two tests.
struct ReorderThresholds {
    int32_t bestProb;
    int32_t bestHdg;
    int32_t closerProb;
    int32_t closerHdg;
};
// In both sets the "best" bounds are wider than the "closer" ones: being on the best GNSS segment
// excuses a larger loss in probability and heading than merely being closer.
constexpr ReorderThresholds kLoose = {50, 20000, 30, 10000};
constexpr ReorderThresholds kStrict = {20, 7500, 15, 5000};

// Positions start at 1. A null result means that the list access failed.
PLOutCandidate* reorderCandidateAt(utList_o* hList, int32_t i)
{
    void* p = nullptr;
    return utListGetItem(hList, i, &p) < 0 ? nullptr : static_cast<PLOutCandidate*>(p);
}

utErrList_o* errOf(const utList_o* hList)
{
    return hList != nullptr ? hList->utilities.hErrList : nullptr;
}

// Compares link ids rather than pointers, so two segment objects of the same link count as equal.
// Null matches nothing, not even another null.
bool sameSegment(const PLSeg* a, const PLSeg* b)
{
    return a != nullptr && b != nullptr && VPDBId(a->linkId) == VPDBId(b->linkId);
}

// The candidate must have a segment; callers check this first. The reference points into that
// segment and lives no longer than it does.
const SuccessorInfoList& successorsBehind(const PLOutCandidate& c)
{
    return c.segment->succInfo[vpNodeBehind(c.Direction)];
}

const char* mark(bool bSet, const char* pszText)
{
    return bSet ? pszText : " | -";
}

}  // namespace

void VPGPSReorder::reset()
{
    m_LastSegment = VPDBId();
    m_i16LastSuperSegment = 0;
    m_bSwapPending = false;
}

// Stores the id and the sequence together so that both describe the same segment. The pending flag
// is left alone; callers set it themselves.
void VPGPSReorder::remember(const PLSeg* pSegment)
{
    if (pSegment == nullptr) {
        m_LastSegment = VPDBId();
        m_i16LastSuperSegment = 0;
        return;
    }
    m_LastSegment = VPDBId(pSegment->linkId);
    m_i16LastSuperSegment = pSegment->sequence;
}

int32_t VPGPSReorder::checkAndReorderCandidatesByGPS(PLSeg* pBestGpsSegment, utList_o* hPOCandidates,
                                                      const GPSDOPMsg_t* pGpsQuality)
{
    // Leaves the memory untouched, so a pending swap outlasts a call without a GNSS segment.
    if (pBestGpsSegment == nullptr) {
        return 0;
    }
    utErrList_o* hErr = errOf(hPOCandidates);
    const int32_t n = utListSize(hPOCandidates);
    void* pItem = nullptr;
    // When the size query failed, its error code is carried over and the list is not accessed.
    const int32_t i32Head = n < 0 ? n : utListGetItem(hPOCandidates, 1, &pItem);
    if (n < 0 || i32Head < 0) {
        return VP_ERR_TRACE(hErr, n < 0 ? n : i32Head, kTxtSizeOrHead);
    }
    PLOutCandidate* pHead = static_cast<PLOutCandidate*>(pItem);
    if (pHead->segment == nullptr) {
        return 0;
    }
    if (!verifyGpsSignal(pGpsQuality)) {
        // A refused signal breaks the series of wins: the next win counts as a first one again.
        remember(pHead->segment);
        m_bSwapPending = false;
        return 0;
    }
    // isOnLastSuperSegment() is false while a swap is pending, so a head near its segment cannot
    // end the search before the second comparison has been made.
    if (sameSegment(pHead->segment, pBestGpsSegment) && isOnLastSuperSegment(pHead->segment) &&
        vpSegGpsDistance(*pHead->segment) < kOnSegmentDistance) {
        VP_LOG(zel::pos::vp::vpLoggerInstance(), LogLevel::Info, kTxtOnBestSegment);
        remember(pHead->segment);
        m_bSwapPending = false;
        return 0;
    }
    const int32_t m = std::min(n, kMaxExamined);
    int32_t limit = kInitialLimit;
    // The bound is evaluated anew in each round because the body may raise the limit. With six
    // candidates m is 5: if position 3 raises the limit from 3 to 4, position 4 is examined too.
    // With the head alone the loop does not run and the memory stays as it was.
    for (int32_t i = 2; i <= std::min(m, limit); ++i) {
        PLOutCandidate* pAlternative = reorderCandidateAt(hPOCandidates, i);
        if (pAlternative == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_VALUE, kTxtGetCandidate);
        }
        limit = raiseCandidateLimit(limit, pHead, pAlternative);
        // The first alternative that passes ends the search; later ones are not compared with it.
        if (reorderByGPS(pHead, pAlternative, pBestGpsSegment)) {
            // The winner's segment, read before an exchange may swap the records' contents.
            PLSeg* pWinner = pAlternative->segment;
            int32_t i32Result = 0;
            if (m_bSwapPending) {
                VP_LOG(zel::pos::vp::vpLoggerInstance(), LogLevel::Info, kTxtSwap);
                i32Result = exchangeCandidates(pHead, pAlternative, i, hPOCandidates);
            }
            remember(pWinner);
            // Set after a first win and after an exchange alike. The second win may come from a
            // different alternative, which then faces the strict bounds unless it continues the
            // remembered segment or counts as exceptional.
            m_bSwapPending = true;
            return i32Result;
        }
        // Tested after the limit may have been raised, so it holds only in the last round: no
        // alternative has won, and the head becomes the remembered segment.
        if (i == std::min(m, limit)) {
            remember(pHead->segment);
            m_bSwapPending = false;
        }
    }
    return 0;
}

// Accepts the signal by fix type and GDOP, with a wider limit while a swap is pending so that a
// slightly weaker signal does not break the series. A value of 4000 with fix type 3 is refused at
// first but accepted when pending; fix type 0 is refused in both cases.
bool VPGPSReorder::verifyGpsSignal(const GPSDOPMsg_t* pGpsQuality) const
{
    if (pGpsQuality == nullptr) {
        return false;
    }
    const uint32_t ui32Fix = pGpsQuality->ui32FixType;
    const uint16_t ui16Gdop = pGpsQuality->aui16Dop[kGdopIndex];
    if (ui32Fix == 0) {
        // never accepted
    } else if (m_bSwapPending && ui16Gdop <= kPendingMaxGdop) {
        return true;
    } else {
        for (const GdopLimit& row : kGdopLimits) {
            if (row.fixType == ui32Fix && ui16Gdop <= row.maxGdop) {
                return true;
            }
        }
    }
    VP_LOG(zel::pos::vp::vpLoggerInstance(), LogLevel::Warn,
           " --- " << "verifyGpsSignal" << " --- " << " GDOP [" << ui16Gdop << "] to high for GPS fix type "
                   << ui32Fix);
    return false;
}

// Changes nothing and only judges: candidates on the same super segment are turned down first,
// then the distances are compared, and finally the losses in probability and heading must stay
// within the chosen bounds.
bool VPGPSReorder::reorderByGPS(const PLOutCandidate* pHead, const PLOutCandidate* pAlternative,
                                const PLSeg* pBestGpsSegment) const
{
    if (pHead == nullptr || pAlternative == nullptr || pBestGpsSegment == nullptr || pHead->segment == nullptr ||
        pAlternative->segment == nullptr) {
        return false;
    }
    const PLSegment& b = *pHead->segment;
    const PLSegment& a = *pAlternative->segment;
    const zel::pos::vp::VPLogger& log = zel::pos::vp::vpLoggerInstance();
    if (b.sequence == a.sequence) {
        VP_LOG(log, LogLevel::Debug, kTxtSameSuperSegment << " #" << b.linkId << " #" << a.linkId);
        return false;
    }
    const int32_t dB = vpSegGpsDistance(b);
    const int32_t dA = vpSegGpsDistance(a);
    const bool bOnBest = sameSegment(&a, pBestGpsSegment);
    // Both the ratio and the margin must hold. 400 against 300 cm passes the ratio (375) but is
    // only 100 cm closer; 1000 against 820 cm is 180 cm closer but fails the ratio (1025).
    const bool bCloser = static_cast<double>(dB) > kCloserFactor * static_cast<double>(dA) && dB - dA > kCloserMargin;
    bool bUseBest = false;
    bool bUseCloser = false;
    if (bCloser && dA <= kMaxAlternativeDistance) {
        bUseBest = bOnBest;
        bUseCloser = true;
    } else if (!(dA <= kMaxAlternativeDistance && bOnBest)) {
        VP_LOG(log, LogLevel::Info, kTxtNoAdvantage << a.linkId);
        return false;
    }

    const int32_t probDiff = probDiffPercent(pHead->Probability, pAlternative->Probability);
    const int32_t hdgDiff =
        headingDisadvantage(pHead->HeadingFromFL, pHead->HeadingFromSegment, pAlternative->HeadingFromSegment);
    const bool bShares = sharesSuccessorNode(pHead, pAlternative);
    bool bRoadChange = false;
    bool bExceptional = false;
    const ReorderThresholds* pSet = &kLoose;
    // An alternative on the remembered segment keeps the loose set, so a repeated win is not held
    // to stricter bounds than the first.
    if (VPDBId(a.linkId) == m_LastSegment) {
        bExceptional = bShares && vpSegHasAttribute9(a);
    } else {
        const bool bSuccessor = isLastSegmentSuccessorOf(pAlternative);
        bRoadChange = !bSuccessor;
        bExceptional = bShares && vpSegHasAttribute9(a);
        // Strict bounds apply when the alternative neither continues from the remembered segment
        // nor is exceptional, since choosing it would mean a change of road.
        pSet = bExceptional || bSuccessor ? &kLoose : &kStrict;
    }
    const bool bOk = (bUseBest && probDiff <= pSet->bestProb && hdgDiff <= pSet->bestHdg) ||
                     (bUseCloser && probDiff <= pSet->closerProb && hdgDiff <= pSet->closerHdg);

    VP_LOG(log, LogLevel::Info,
           (bOk ? "reorderByGPS: ok " : "reorderByGPS: nok ")
               << '\n'
               << "  /_ Hdg: " << hdgDiff / 1000 << " deg" << "  /_ Prob: " << probDiff << " %"
               << "  Best-Cand-Prob: " << pHead->Probability << "  New-Cand-Prob: " << pAlternative->Probability
               << "  Dist best cand: " << dB << " cm" << "  Dist current cand: " << dA << " cm" << '\n'
               << (bOnBest ? " Cand has best GPS segment." : " -")
               << mark(bUseCloser, " | Cand has closer GPS segment.") << mark(bRoadChange, " | The road will change.")
               << mark(bExceptional, " | Consider exceptional situation.") << '\n'
               << " Best-GPS-Seg: " << pBestGpsSegment->linkId << " | Best-Cand-Seg: " << b.linkId
               << " | New-POC-Seg: " << a.linkId);
    return bOk;
}

// Gives the alternative the head's probability and reinserts it, so that the list order follows
// from the values. Heads of 5000 and alternatives of 4000 trade these numbers.
int32_t VPGPSReorder::exchangeCandidates(PLOutCandidate* pHead, PLOutCandidate* pAlternative, int32_t i32Index,
                                         utList_o* hPOCandidates) const
{
    if (pHead == nullptr || pAlternative == nullptr) {
        return 0;
    }
    if (pHead->Probability == pAlternative->Probability) {
        // With equal probabilities, reinserting by order could not be relied on to put the
        // alternative first, so the records' contents are swapped in place. Afterwards each
        // pointer refers to the other candidate's data.
        std::swap(*pHead, *pAlternative);
        return 0;
    }
    utErrList_o* hErr = errOf(hPOCandidates);
    std::swap(pHead->Probability, pAlternative->Probability);
    void* pItem = nullptr;
    int32_t i32Result = utListRemoveItem(hPOCandidates, i32Index, &pItem);
    if (i32Result < 0) {
        // Nothing was removed, so undoing the probability swap restores the previous state.
        std::swap(pHead->Probability, pAlternative->Probability);
        return VP_ERR_TRACE(hErr, i32Result, kTxtRemoveCand);
    }
    i32Result = vpInsertInOrderedList(hErr, pItem, hPOCandidates, vpPLCandidateCompare);
    if (i32Result < 0) {
        // Back to where it was, with its own probability.
        (void)utListInsertHandle(hPOCandidates, i32Index, pItem);
        std::swap(pHead->Probability, pAlternative->Probability);
        return VP_ERR_TRACE(hErr, i32Result, kTxtInsertCand);
    }
    return 0;
}

// Difference as a percentage of the mean, without sign and rounded down: 5000 and 4000 give 1000 *
// 100 / 4500 = 22, within the loose bounds but above the strict ones. Both inputs are at least 1
// here, so the divisor cannot be zero.
int32_t VPGPSReorder::probDiffPercent(int32_t i32ProbA, int32_t i32ProbB)
{
    if (i32ProbA < 1 || i32ProbB < 1) {
        return kNoProbability;
    }
    return std::abs(i32ProbA - i32ProbB) * 100 / ((i32ProbA + i32ProbB) >> 1);
}

// Counts only a loss: an alternative that fits the driven heading as well as the head or better
// gives 0. With deviations of 5000 for the head and 12000 for the alternative the result is 7000
// millidegrees.
int32_t VPGPSReorder::headingDisadvantage(int32_t i32Driven, int32_t i32HeadSegment, int32_t i32AlternativeSegment)
{
    const int32_t dBest = vpplHeadingDiffAbs(i32Driven, i32HeadSegment);
    const int32_t dAlt = vpplHeadingDiffAbs(i32Driven, i32AlternativeSegment);
    return dBest < dAlt ? dAlt - dBest : 0;
}

// Looks for a common node among the links behind both candidates. Each record's node is chosen by
// its own candidate's direction, because the two may be driven in opposite directions.
bool VPGPSReorder::sharesSuccessorNode(const PLOutCandidate* pHead, const PLOutCandidate* pAlternative)
{
    if (pHead == nullptr || pAlternative == nullptr || pHead->segment == nullptr || pAlternative->segment == nullptr) {
        return false;
    }
    const auto nodeOf = [](const PLOutCandidate& c, const SuccessorInfo& r) {
        return c.Direction != 0 ? r.node2Id : r.node1Id;
    };
    for (const SuccessorInfo& b : successorsBehind(*pHead)) {
        for (const SuccessorInfo& a : successorsBehind(*pAlternative)) {
            if (nodeOf(*pHead, b) == nodeOf(*pAlternative, a)) {
                return true;
            }
        }
    }
    return false;
}

// True if the remembered segment is among the links behind the alternative, so that driving on
// from it could have led there.
bool VPGPSReorder::isLastSegmentSuccessorOf(const PLOutCandidate* pAlternative) const
{
    if (pAlternative == nullptr || pAlternative->segment == nullptr) {
        return false;
    }
    const SuccessorInfoList& records = successorsBehind(*pAlternative);
    return std::any_of(records.begin(), records.end(),
                       [this](const SuccessorInfo& r) { return r.linkId == m_LastSegment; });
}

bool VPGPSReorder::isOnLastSuperSegment(const PLSeg* pSegment) const
{
    return pSegment != nullptr && pSegment->sequence == m_i16LastSuperSegment && !m_bSwapPending;
}

// Grants one more position when this alternative cannot win because it shares the head's super
// segment, or when its probability is close to the head's. 5000 and 4600 differ by 8 percent and
// raise the limit; 5000 and 4000 differ by 22 and do not.
int32_t VPGPSReorder::raiseCandidateLimit(int32_t i32Limit, const PLOutCandidate* pHead,
                                          const PLOutCandidate* pAlternative)
{
    if (i32Limit >= kMaxLimit || pHead->segment == nullptr || pAlternative->segment == nullptr) {
        return i32Limit;
    }
    if (pHead->segment->sequence == pAlternative->segment->sequence) {
        return i32Limit + 1;
    }
    const bool bSimilar = pHead->Probability > 0 && pAlternative->Probability > 0 &&
                          probDiffPercent(pHead->Probability, pAlternative->Probability) <= kSimilarProbability;
    return bSimilar ? i32Limit + 1 : i32Limit;
}
