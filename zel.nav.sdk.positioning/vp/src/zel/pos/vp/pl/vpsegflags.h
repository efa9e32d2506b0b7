// The segment accessor's answers as a pool segment keeps them, under the accessor's names, for
// the evaluators that ask for them.
#pragma once

#include "zel/pos/vp/vpplsegment.h"

inline bool vpSegHasAttribute2(const PLSegment& s) { return s.attr26 != 0; }
inline bool vpSegHasAttribute9(const PLSegment& s) { return s.attr24 != 0; }
inline bool vpSegHasAttribute15(const PLSegment& s) { return s.typeB != 0; }
inline bool vpSegHasAttribute17(const PLSegment& s) { return s.flag30 != 0; }
inline bool vpSegHasAttribute27(const PLSegment& s) { return s.attr29 != 0; }
inline bool vpSegIsLinkType2(const PLSegment& s) { return s.typeA != 0; }
inline bool vpSegIsPassableFromNode1(const PLSegment& s) { return s.allowedLeftToRight != 0; }
inline bool vpSegIsPassableFromNode2(const PLSegment& s) { return s.allowedRightToLeft != 0; }

/// The segment's shortest distance to the GNSS position of the cycle, cm (-1000000 while unset).
inline int32_t vpSegGpsDistance(const PLSegment& s) { return s.gpsEvalRecord.m_DistPosToSegment; }

/// The node a candidate of the direction drives towards (0: the right node) and comes from.
inline int vpNodeAhead(int32_t i32Direction) { return i32Direction == VP_LEFT_TO_RIGHT ? PL_NODE_RIGHT : PL_NODE_LEFT; }
inline int vpNodeBehind(int32_t i32Direction) { return i32Direction == VP_LEFT_TO_RIGHT ? PL_NODE_LEFT : PL_NODE_RIGHT; }
