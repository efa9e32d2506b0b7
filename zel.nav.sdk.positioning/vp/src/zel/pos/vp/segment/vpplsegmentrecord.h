// PLSegment: the map matcher's working copy of one road link: identity and nodes, road
// properties, the shape as sub-segments, the slot lists, junction statistics and evaluations.
#pragma once

#include <cstdint>
#include <string>

#include "sdlm/lanemodel/SegmentLaneGroup.h"
#include "uttypes.h"
#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/pos/vp/pl/records/vplanecountrange.h"
#include "zel/pos/vp/pl/records/vpsuccessorinfo.h"
#include "zel/pos/vp/records/vpplslotrecord.h"
#include "zel/pos/vp/records/vpplslotupdatectx.h"

/// Driving directions on a segment.
constexpr int32_t VP_LEFT_TO_RIGHT = 0;
constexpr int32_t VP_RIGHT_TO_LEFT = 1;
/// Node indices.
constexpr int PL_NODE_LEFT = 0;
constexpr int PL_NODE_RIGHT = 1;

/// States of a segment.
constexpr int32_t PL_SEG_BUILDING = 0;
constexpr int32_t PL_SEG_LIVE = 1;
constexpr int32_t PL_SEG_DESTROYED = 2;

/// One shape point with the piece that ends at it (owned by the segment's sub-segment list).
struct PLSubSeg {
    int32_t longitude = 0;
    int32_t latitude = 0;
    int32_t endDist = -1000000;       ///< cm from the left node
    int32_t heading = -1000000;       ///< of the piece ending here, millidegrees
    int32_t smoothHeading = -1000000;
    uint32_t attributes = 0;          ///< packed attribute word of the shape point
    int32_t height = 0;               ///< cm, cumulated from the first point
    int32_t spare = 0;
};

/// Kinds of evaluation.
constexpr int32_t PL_EVAL_DR = 1;
constexpr int32_t PL_EVAL_GPS = 2;

/// The evaluation of a segment against one position.
struct PLSegPosEval {
    int32_t m_ProbSegment = 0;
    int32_t m_ProbSegmentPos = 0;
    int32_t m_ProbSegmentPPoint = 0;
    int32_t m_DistPosToSegment = -1000000;
    int32_t m_DistPosFromLeftNode = -1000000;
    int32_t m_BestTravelDir = 2;
    int32_t projectedPoint[2] = {-1000000, -1000000};  ///< {lat, lon}
    int32_t projectedPointCopy[2] = {-1000000, -1000000};
    int32_t subSegHeading = -1000000;
    int32_t kind = 0;
    int32_t m_HeadingProb = 0;
    int32_t headingTolerance = 0;
    int32_t span = 0;
    int32_t bestDist = -1000000;
    int32_t bestHeading = -1000000;
    int32_t bestPosition[2] = {};   ///< {lon, lat} of the best piece
    int32_t positiveSlots = 0;
    int32_t index = -1;
};

struct PLSegment {
    utList_o* subSegList = nullptr;
    PLSubSeg* firstSubSeg = nullptr;
    utList_o* slotList[2] = {nullptr, nullptr};
    int32_t convLeftover[2][2] = {};
    int32_t routeMark[2] = {2, 2};
    int32_t probSum = 0;
    utList_o* xferList[2] = {nullptr, nullptr};
    int32_t maxRightTurn[2] = {};
    int32_t maxLeftTurn[2] = {};
    float mapHeadingVar = 0.0f;
    uint16_t cycleStamp = 0;
    PLSegPosEval drEvalRecord;
    PLSegPosEval gpsEvalRecord;
    int32_t roadWidth = -1000000;
    int32_t succCount[2] = {};
    int32_t exitCount[2] = {};
    int32_t state = PL_SEG_BUILDING;
    int32_t headingChangeSum = 0;
    LaneCountRangeList laneCountRanges;
    LaneGroupInfoList laneInfoList;
    int32_t length = -1000000;
    uint16_t zKey[2] = {};
    PLSlot* bestSlot = nullptr;
    PLSlot bestSlotCopy;
    SlotUpdateCtx bestSlotCtx;
    int32_t junctionWidth[2] = {-1000000, -1000000};
    zel::nav::middleware::interface::types::routing::GlobalLinkId linkId;
    zel::nav::middleware::interface::types::routing::GlobalIntersectionId nodeId[2];  ///< left, right
    int32_t matchWeight = 1024;
    // The fourteen type flags.
    uint8_t typeA = 0;
    uint8_t typeB = 0;
    uint8_t typeC = 0;
    uint8_t allowedLeftToRight = 1;
    uint8_t allowedRightToLeft = 1;
    uint8_t isType1 = 0;
    uint8_t attr26 = 0;
    uint8_t attr27 = 0;
    uint8_t attr28 = 0;
    uint8_t attr24 = 0;
    uint8_t attr25 = 0;
    uint8_t attr23 = 0;
    uint8_t attr22 = 0;
    uint8_t attr29 = 0;
    uint8_t flag12 = 0;
    uint16_t laneCount = 0;
    uint16_t roadCategory = 0;
    uint8_t speedClass = 0;
    uint8_t node1IsLinkStart = 1;
    uint8_t elevationType3 = 0;
    uint8_t hasSlopeData = 0;
    uint8_t flag30 = 0;
    int32_t classValue1 = 100;
    int32_t classValue2 = 0;
    int16_t evaluatorMark = 0;
    int16_t sequence = 0;           ///< super-segment number: shared along links that continue each other
    std::string linkIdText;
    SuccessorInfoList succInfo[2];  ///< left, right
    // The SD lane model, filled by the lane-group builder when the segment joins the pool.
    SegmentLaneGroupList laneGroupList;
    uint32_t tileId = 0;
    uint64_t simpleRoadFeatureId = 0;
    /// cm driven on the segment while it led the candidates on road (signed: reversing takes off).
    int32_t onRoadDistance = 0;
};
