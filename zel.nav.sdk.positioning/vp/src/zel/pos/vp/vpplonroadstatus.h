// The on-road decision of a calculation cycle: the state machine over the cycle's candidates and
// segments, the best segments it reads, the DR start position and its feedback, and the exchange
// of the first candidate back onto a remembered roundabout.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vpplfwd.h"

struct PLSegment;

/// Indices of the PL's best-segment references.
constexpr int PL_BEST_POSITION_SEG = 0;
constexpr int PL_BEST_PROBE_SEG = 1;

/// Moves the on-road state by the cycle's results, keeps the DR candidate while off road and the
/// replacement of candidate 1 while on road under check; 0 or a list error.
int vpplDetermineOnRoadStatus(PL* pPL, const PLFLData* pData);
/// The best position and best probe segment of the list (stored in the PL), and the check
/// segment: the nearest segment with a positive slot unless the state is 1 with p >= r1.
void vpplSelectBestSegments(PL* pPL, utList_o* hList, PLSegment** ppCheck, PLSegment** ppProbe);
/// The DR start position with its variances; 0x9002 "DR is Invalid" without one (the output then
/// carries variances -1).
int vpplDRFeedbackPosition(PL* pPL, FLPositionInfo* pOut);
/// The displacement (1e-5 degree) of the cycle's DR delta entries from the previous DR heading.
int vpplDRDisplacement(PL* pPL, const PLFLData* pData, int32_t* pDLat, int32_t* pDLon);
/// Puts the candidate on the remembered roundabout segment back at place 1 when candidate 1 fell
/// back to the segment before it; keeps the memo; `ppFirst` follows the first candidate.
int testAndExchangeRACand(PL* pPL, PLOutCandidate** ppFirst);
/// The largest on-road position factor (a square) in GNSS-only mode.
constexpr float PL_GNSS_ONLY_POS_FACTOR_SQ = 2.0f;
/// The factor (a square) by which the position rating widens the DR covariance on the road:
/// `posFactorOnRoadSq`, in GNSS-only mode at most `PL_GNSS_ONLY_POS_FACTOR_SQ`. There the DR
/// covariance is the GNSS model's own, at least 25 m; widened 6.9 times to 170 m, a slot on a
/// road 40 m beside the fixes still rated 0.97 of one on the driven road, and a parallel road
/// kept the best candidate for 20 to 40 s.
float vpplOnRoadPositionFactor(const PL* pPL);
/// The exchange memo without segments.
void vpplClearExchangeMemo(PL* pPL);
