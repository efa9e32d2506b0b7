// Small geometry and validity operations of the map matcher: position and covariance test,
// heading differences, bearings, point projection and the search-rectangle update.
#pragma once

#include <cstdint>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpflcb.h"

struct PL;
struct PLFLData;
struct PLSegment;

/// 1 when the position is in range and (with the flag) its covariance positive definite.
int vpplIsPositionValid(const FLPositionInfo* pPosition, int iCheckCovariance);
/// |a - b| folded into [0, 180000].
int32_t vpplHeadingDiffAbs(int32_t a, int32_t b);
/// The signed change from start to end in [-180000, 180000].
int32_t vpplHeadingDiffSigned(int32_t i32Start, int32_t i32End);
/// Bearing of P->Q in millidegrees, turned by 180° for direction 1; INVALID for equal points.
int32_t vpHeadingfromLongLat(float fCosLat, const VPFixedLatLon_t* pP, const VPFixedLatLon_t* pQ,
                             int32_t i32Direction, int32_t* pHeading);
/// Foot point of R on the line PQ and its along-distance scaled to the length a; the warning
/// "No vector PQ - same points" leaves both outputs untouched.
int vpplProjectPointOnVector(double dCosLat, const VPFixedLonLat_t* pP, const VPFixedLonLat_t* pQ, int32_t i32Length,
                             const VPFixedLonLat_t* pR, VPFixedLonLat_t* pFoot, int32_t* pAlong);
/// Updates the PL's required rectangle and, when it left the search rectangle (or the previous
/// cycle did not update), the search rectangle; `pChanged` tells which.
int vpplUpdateBoundingRect(PL* pPL, const PLFLData* pData, double dCosLat, int32_t* pChanged);

/// 1 when the two segments share a node, with the node index of each (0 left, 1 right); else
/// 0 and the outputs untouched.
int vpDBSegGetCommonNode(const PLSegment* pA, const PLSegment* pB, int* pNodeA, int* pNodeB);
/// Whether a shape point of the segment lies in the rectangle {min lon, min lat, max lon, max lat}.
int vpPLSegmentIntersectsSRectangle(const PLSegment* pSegment, int32_t* pFlag, const int32_t* pRect);
