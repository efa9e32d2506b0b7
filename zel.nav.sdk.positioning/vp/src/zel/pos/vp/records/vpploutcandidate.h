// PLOutCandidate: one entry of the PL's position-candidate list, recycled from cycle to cycle.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpdbid.h"
#include "zel/pos/vp/records/vpplslotrecord.h"

struct PLSegment;

struct PLOutCandidate {
    int32_t state = 0;               ///< 1 while the entry holds a candidate
    int32_t travelValue = 2;
    VPDBId segmentID;
    int32_t position[2] = {};        ///< {lon, lat}
    int32_t outputPosition[2] = {};  ///< {lon, lat} handed out
    int32_t DistFromLeftNode = -1000000;
    int32_t Direction = 2;           ///< 0 left to right, 1 right to left, 2 none
    int32_t HeadingFromSegment = -1000000;
    int32_t HeadingFromFL = -1000000;
    int32_t speedFromFL = -1000000;
    int32_t DistanceFromFL = -1000000;
    int32_t Probability = -1;
    int32_t segmentLength = 0;
    int32_t distToSegmentEnd = -1000000;
    int32_t distFromSegmentStart = -1000000;
    uint8_t reverse = 0;
    PLSegment* segment = nullptr;
    PLSlot slot;                     ///< copy of the slot the candidate comes from
    int32_t slotKind = 0;
    int32_t spare = 0;
    uint8_t drPosValid = 0;
};
