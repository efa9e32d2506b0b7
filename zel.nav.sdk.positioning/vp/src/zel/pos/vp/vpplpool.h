// Shared operations of the segment pool on a segment's shape: the sub-segments that enclose a
// stretch of the link, and the point at a distance along one piece.
#pragma once

#include <cstdint>

#include "uttypes.h"

struct PLSubSeg;

/// Indices (1-based) of the sub-segments around [lo, hi]; 0 or the error.
int vpFindEnclosingShapePts(utErrList_o* hErr, utList_o* hSubSegs, int32_t* pStart, int32_t* pEnd, int32_t i32Lo,
                            int32_t i32Hi);
/// The point x cm from A towards B (x limited to the piece), carrying B's heading; 0 or the
/// error of a piece of length 0.
int vpFindCoordinatesAndDist(utErrList_o* hErr, const PLSubSeg* pA, const PLSubSeg* pB, int32_t i32X,
                             PLSubSeg* pOut);
