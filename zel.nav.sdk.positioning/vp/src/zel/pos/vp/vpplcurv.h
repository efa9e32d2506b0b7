// The curvature metric of the map matcher: the ring of recent track pieces filled from the fusion
// layer's DR delta entries, and the comparison of the track's heading changes with the heading
// changes of the road behind a candidate place.
#pragma once

#include <cstdint>

#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/pos/vp/vpflmsg.h"
#include "zel/pos/vp/vpplfwd.h"

/// Samples of the track ring.
constexpr int32_t PL_CM_BUF_SIZE = 1024;
/// A sample closes once both its distance and its heading change pass these (cm, 1/100 degree).
constexpr int32_t PL_CM_CLOSE_DIST = 200;
constexpr int32_t PL_CM_CLOSE_HEADING = 300;
/// Travelled distance (cm) from which the metric builds no more transfer lists of its own.
constexpr int32_t PL_CM_TRAVEL_LIMIT = 15000;

/// One stretch of the track: distance (cm), heading change (1/100 degree), time of its last entry.
struct CMSample {
    int32_t distance = 0;
    int32_t headingChange = 0;
    uint32_t timeStamp = 0;
};

/// The ring: the samples from `oldest` to the one before `current` are closed, `current` is open.
/// Positions are indices into `samples`; the ring never allocates.
struct CMBuf {
    CMSample samples[PL_CM_BUF_SIZE];
    int32_t first = 0;
    int32_t last = PL_CM_BUF_SIZE - 1;
    int32_t oldest = 0;
    int32_t current = 0;
};

/// Diagnostic counters of the metric, cleared every cycle.
struct CMState {
    int32_t iterations = 0;
    int32_t calls = 0;
};

/// Where a walk of the metric stands: the track sample in use, the distances walked on the track
/// (sampD) and on the road (mapD), the summed heading changes of both (sH, mH, 1/100 degree),
/// the start p of the piece being compared and the metric so far.
struct CMWalk {
    int32_t sample = 0;
    int32_t maxDist = 0;     ///< D
    int32_t mapD = 0;
    int32_t mH = 0;
    int32_t p = 0;
    int32_t sampD = 0;
    int32_t sH = 0;
    int32_t metric = 0;
};

/// Empties the ring.
void CMBufInit(CMBuf* pBuf);
/// Copies the samples and the positions.
void CMBufCopy(CMBuf* pDest, const CMBuf* pSource);
/// The sample before `i32Sample`, wrapping from the first slot to the last; -1 at the oldest.
int32_t CMBufPrev(const CMBuf* pBuf, int32_t i32Sample);
/// Adds one DR delta entry to the ring (the sample rule of the metric).
void CMBufAdd(CMBuf* pBuf, const DRDeltaInfo& delta);
/// Folds a heading difference (1/100 degree) into [-18000, 18000].
int32_t CMFoldHeading(int32_t i32Diff);

/// Appends the cycle's DR delta entries to the PL's ring and sets `curvHeadingChangeSum`.
int vpPLCurvMetric(PL* pPL);
/// The metric of the track against the road behind a place on piece i (1-based, its end shape
/// point) of the segment, walking towards the right node (w = 0) or the left node (w = 1); the
/// walk's distances, headings and metric are its start values, the metric its result. L is the
/// worst value; the stamp flag keeps visited predecessors in the pool.
int CMComputeMetric(CMState* pState, PL* pPL, PLSegment* pSegment, int32_t i32Piece, int32_t i32Offset,
                    int32_t i32Direction, CMWalk* pWalk, int32_t i32Limit, int iStamp);
/// Carries a walk standing at the node on into the target that leads into it there, with the
/// transfer's turn (1/100 degree); the limit tightens to a better result.
int processTransferItem(CMState* pState, PL* pPL, PLSegment* pTarget,
                        const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node,
                        int32_t i32TurnAngle, const CMWalk* pWalk, int32_t* pLimit, int iStamp);
/// The sum of the cycle's DR delta entries, the time stamp of the last one.
int vpplAccumulateDeltaInfo(PL* pPL, DRDeltaInfo* pSum);
