// What the two height evaluators read and change of the map matcher in one cycle: the candidate
// list, the pool, the on-road flag, the dead-reckoned position, the pressure processor's output
// and the best-candidate flag; the map matcher's own context and the list operations they share.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/records/vpdbid.h"
#include "zel/pos/vp/vpplfwd.h"

/// Candidates looked at in a cycle.
constexpr int32_t VP_HEIGHT_EVAL_CANDIDATES = 30;
/// Tolerance of the evaluators' comparisons of doubles.
constexpr double VP_HEIGHT_EVAL_EPSILON = 2.220446049250313e-16;

/// The pressure sensor processor's output of the cycle; a sample with a non-finite value is
/// marked invalid and its values are 0.
struct HeightSensorRecord {
    uint8_t valid = 0;
    double heightChange = 0.0;      ///< filtered height change over the cycle, cm
    double slopeAngle = 0.0;        ///< degrees
    double altitude = 0.0;
    double altitudeVariance = 0.0;
};

/// The record with every non-finite sensor value replaced: such a cycle's sample is invalid.
HeightSensorRecord vpHeightSensorRecordChecked(const HeightSensorRecord& record);
/// The driven distance of the cycle; 0 when it is not finite.
double vpHeightStepDistanceChecked(double dDistance);

struct PLOutCandidate;

class IHeightEvalContext {
public:
    virtual ~IHeightEvalContext() = default;

    /// The PO candidate list (best first).
    virtual utList_o* candidates() = 0;
    /// Where list failures are recorded.
    virtual utErrList_o* errors() = 0;
    virtual bool isOnRoad() = 0;
    virtual VPFixedLonLat_t drPosition() = 0;
    /// The map matcher's bBestCandExchanged.
    virtual bool isBestCandExchanged() = 0;
    virtual void setBestCandExchanged(bool bValue) = 0;
    /// The pressure processor's output and the distance driven in the cycle (cm).
    virtual HeightSensorRecord pressure() = 0;
    virtual double stepDistance() = 0;
    virtual uint64_t cycleStamp() = 0;
    /// The elevated-road evaluator's answer, read by the slope evaluator.
    virtual bool hasLevelChangeCandidate() = 0;
    /// The pool segment of a link, null when it is not in the pool.
    virtual PLSegment* findSegment(const VPDBId& id) = 0;
    /// Puts the links at the segment's node (0 left, 1 right) into the pool.
    virtual void loadSuccessors(PLSegment* pSegment, int iNode) = 0;
};

/// The context of the map matcher's cycle.
class PLHeightEvalContext : public IHeightEvalContext {
public:
    PLHeightEvalContext(PL* pPL, utList_o* hCandidates) : m_pPL(pPL), m_hCandidates(hCandidates) {}

    utList_o* candidates() override { return m_hCandidates; }
    utErrList_o* errors() override;
    bool isOnRoad() override;
    VPFixedLonLat_t drPosition() override;
    bool isBestCandExchanged() override;
    void setBestCandExchanged(bool bValue) override;
    HeightSensorRecord pressure() override;
    double stepDistance() override;
    uint64_t cycleStamp() override;
    bool hasLevelChangeCandidate() override;
    PLSegment* findSegment(const VPDBId& id) override;
    void loadSuccessors(PLSegment* pSegment, int iNode) override;

private:
    PL* m_pPL;
    utList_o* m_hCandidates;
};

/// min(list size, 30); 0 for a list that cannot be read.
int32_t vpHeightEvalCandidateCount(utList_o* hList);
/// Candidate i (1 = best), null when it cannot be read.
PLOutCandidate* vpHeightEvalCandidate(utList_o* hList, int32_t i);
/// The pool segment of a link at the segment's node (0 left, 1 right); with `bLoad` the node's
/// links are loaded into the pool when it is missing. Null when it is not in the pool.
PLSegment* vpHeightEvalSuccessor(IHeightEvalContext& context, const PLSegment* pSegment, int iNode, const VPDBId& link,
                                 bool bLoad);
/// The map id of a segment.
VPDBId vpHeightEvalSegmentId(const PLSegment& segment);
/// |HeadingFromFL - HeadingFromSegment|, folded into 0..180000.
int32_t vpHeightEvalHeadingDiff(const PLOutCandidate& candidate);
/// Distance in cm of the candidate's position from the dead-reckoned position.
uint32_t vpHeightEvalDistanceToDR(IHeightEvalContext& context, const PLOutCandidate& candidate);
/// Moves candidate `i32Index` to the head: both leave the list, exchange their probabilities,
/// the former head goes back in order and the candidate to index 1. All or nothing: after a
/// failure (recorded) every candidate is back in its place with its probability.
int vpHeightEvalMoveToHead(IHeightEvalContext& context, int32_t i32Index);
