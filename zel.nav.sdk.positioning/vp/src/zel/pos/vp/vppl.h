// PL: the map-matching object. Its data lives in PL_o: parameters, the fusion layer's callback
// table and data of the cycle, the segment pools, the candidate list and the map bookkeeping.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "sdlm/SdLmController.h"
#include "uttypes.h"
#include "vp/lanematching/ILaneMatchProcessor.h"
#include "zel/nav/sdk/positioning/BufferMemory.h"
#include "zel/pos/vp/pl/ivpdatabaseaccessor.h"
#include "zel/pos/vp/pl/vpgpsreorder.h"
#include "zel/pos/vp/vpobject.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplcurv.h"
#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/vpplfusion.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vplmsegment.h"
#include "zel/pos/vp/vpplcand.h"
#include "zel/pos/vp/vpplfeedback.h"
#include "zel/pos/vp/vpplheading.h"
#include "zel/pos/vp/vpplonroad.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplturn.h"

struct VPDiag;

/// Name under which the system creates its PL (its configuration section).
extern const char* const VP_PL_SECTION_NAME;  // "VP PL"

/// Speed-penalty levels; levels 1 to 7 are parameters, 8 to 14 fixed.
constexpr int PL_SPEED_PENALTY_LEVELS = 14;
constexpr int PL_SPEED_PENALTY_PARAM_LEVELS = 7;
/// Entries of the probability lookup: exp(-i/32) on the 1024 scale, i = 0..32.
constexpr int PL_PROB_LOOKUP_SIZE = 33;
/// The search radius of a new position, and the record-file version whose files take the PL's
/// record blocks.
constexpr int32_t PL_SEARCH_RADIUS_DEFAULT = 7500;
constexpr uint16_t PL_RECORD_VERSION = 257;
/// The on-road position factor (a square): the stored default, and the value each cycle's on-road
/// state restores before a replacement by the DR segment lowers it.
constexpr float PL_POS_FACTOR_ON_ROAD_SQ_DEFAULT = 47.0f;

/// The position around which segments are searched while the DR position is not valid.
struct PLSearchCentre {
    uint8_t ui8Valid = 0;
    int32_t i32Lon = 0;
    int32_t i32Lat = 0;
    float afInfo[3] = {};  ///< information matrix
};

/// Rectangle and centre of the GPS pool's last search.
struct PLGpsRect {
    int32_t rect[4] = {};
    int32_t centre[2] = {};  ///< {lon, lat}
    uint8_t valid = 0;
};

/// Turn extremes of one search of the map matcher's slot update: a segment's end and the distance
/// the search started with, valid while the segment graph is the one of `generation`.
struct PLTurnMemo {
    const PLSegment* segment = nullptr;
    uint32_t generation = 0;
    int32_t distance = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t node = 0;
};
constexpr int PL_TURN_MEMO_SIZE = 256;

/// One node's successor records and the status the node query gave for them.
struct PLSuccessorMemo {
    zel::nav::middleware::interface::types::routing::GlobalIntersectionId nodeId;
    int result = 0;
    SuccessorInfoList successors;
};

struct PL_o {
    uint32_t cycleTime = 0;
    uint32_t prevCycleTime = 0;

    // Parameters (stored forms).
    int32_t speedPenalty[PL_SPEED_PENALTY_LEVELS] = {};
    int32_t routeEnable = 0;
    int32_t routeLeavePenalty = 0;
    int32_t oneWayEntryFactor = 0;
    int32_t oneWayTravelFactor = 0;
    uint16_t categoryMask = 1;
    int32_t maxSearchRadius = 0;
    float posFactorOnRoadSq = 0.0f;
    float posFactorOffRoadSq = 0.0f;
    float posFeedbackWeight = 0.0f;
    float mapHeadingVarParam = 0.0f;
    float headingVarMapWeightSq = 0.0f;
    float drHeadingVarWeightSq = 0.0f;
    int32_t paddingFraction = 0;
    int32_t initialPadding = 0;
    int32_t convolutionLoss = 0;
    int32_t slotLength = 0;
    int32_t laneWidth = 0;
    int32_t onRoadDistanceReset = 0;
    int32_t offRoadDistThreshold = 0;
    uint8_t curvatureMetricEnable = 0;  ///< stored, never read
    int32_t onRoadTransProbThreshold = 0;
    int32_t onRoadTransHdgThreshold = 0;
    int32_t onRoadTransDistThreshold = 0;
    int32_t distCorrectThreshold = 0;

    utList_o* hPOCandidates = nullptr;  ///< always 30 PLOutCandidate records, best first
    uint8_t bColdStart = 1;
    uint8_t bUseDbase = 0;      ///< map use switched on
    uint8_t bDbaseState = 0;    ///< the second map-state byte, cleared with map use
    utUtilities_t poolUtilities = {};  ///< the PL's own lists carry no lock
    int32_t running = 0;        ///< set by the first calculation step, never cleared
    FLCallBacks flCallBacks{};
    utList_o* routeList = nullptr;
    utIO_o* recordFile = nullptr;
    uint16_t recordVersion = 0;
    VPDiag* pDiagRecord = nullptr;

    uint8_t gpsResetFlag = 0;
    int32_t gpsResetDistance = 0;
    int32_t distanceCorrection[4] = {};
    int32_t prevRectUpdated = 0;
    int32_t rectUpdated = 0;
    int32_t searchRect[4] = {};    ///< {min lon, min lat, max lon, max lat} of the last search
    int32_t requiredRect[4] = {};  ///< the area needed in this cycle
    utList_o* lPool = nullptr;
    utList_o* gpsPool = nullptr;
    uint16_t candThreshold = 0;
    int32_t prevTotalProb = 0;
    int32_t totalProb = 0;
    int32_t bestCandProb = 0;
    int32_t candProbSum = 0;
    int32_t prevCandProbSum = 0;
    int32_t lastCandProb = -1;
    float probRatio = 0.55f;
    int32_t drProbSum = 0;
    float cosLat = 1.0f;
    PLSearchCentre searchCentre;
    PLFLData flData;     ///< after the coordinate transformation
    PLFLData flDataRaw;  ///< before it
    int32_t paddingAmount = 0;
    int32_t stepCounter = 0;
    int32_t probLookup[PL_PROB_LOOKUP_SIZE] = {};
    uint16_t cycleCounter = 0x7FFF;
    uint8_t bProbUpdate = 0;
    int32_t moveAccumulators[2] = {};
    int32_t curvHeadingChangeSum = 0;
    int32_t travelledTotal = 0;
    int32_t curvMaxDist = 10000;
    int32_t curvMetricLimit = 171000000;
    CMBuf cmBuf;
    CMState cmState;
    PLTurnInfo turnInfo;
    PLFeedback feedback;  ///< handed to the fusion layer at the end of every cycle
    int32_t calcArg = 0;
    VPDBId dbId;
    int32_t setPositionMode = 0;
    int32_t setPositionTime = 0;
    int32_t setPositionCount = 0;
    int32_t ai32SpeedClass[VPPL_SPEED_CLASS_COUNT] = {};  ///< cm/s per speed class
    VPDBVersion dbVersion = {};
    VPDBVersion prevDbVersion = {};
    int32_t liveSegmentCount = 0;
    std::shared_ptr<vp::lanematching::ILaneMatchProcessor> laneMatchProcessor;
    uint8_t candidateExchanged = 0;
    SdLmController sdlm;
    std::vector<LMSegment> lmSegments;  ///< the lane-matching segment pool of the lane step
    VPLMNodeKeys lmNodeKeys;  ///< the node keys of the pool's lane connections
    uint8_t lmRefresh = 0;              ///< the processor asks for a new segment pool
    uint8_t transformChanged = 0;
    IVPDatabaseAccessor* dbAccessor = nullptr;
    PLKeyCountTable keyCount;
    int16_t segmentSequence = 0;
    VPGPSReorder gpsReorder;
    zel::nav::sdk::positioning::BufferMemory<zel::pos::vp::TurnInfoProbe> turnHistory{PL_TURN_HISTORY_SIZE};
    PLHeadingRecord headingRecord;

    // Segment pools and their trackers.
    PLGpsRect gpsRect;
    PLSegment* bestGPSSeg = nullptr;       ///< current best GPS segment
    int32_t bestGPSProbMemo = 0;           ///< its GPS probability
    PLSegment* prevBestGPSSeg = nullptr;
    PLSegment* runnerUpGPSSeg = nullptr;
    PLSegment* onRoadBestSeg[2] = {};      ///< best-segment references of the on-road evaluation
    PLSegment* exchangeSeg[2] = {};        ///< segments of the on-road candidate-exchange memo: current, previous
    int32_t exchangeDir[2] = {2, 2};       ///< their directions
    PLOutCandidate prevBest;               ///< the best candidate at the start of the cycle
    std::vector<const PLSegment*> visitedSet;  ///< scratch: the pool segments the turn-extreme search reached
    /// Changes with every change of the segment graph the turn-extreme search walks: a segment
    /// made or destroyed, its successor counts, transfer lists or turn extremes set.
    uint32_t graphGeneration = 1;
    PLTurnMemo turnMemo[PL_TURN_MEMO_SIZE];  ///< turn extremes already searched in this graph
    /// The successor records of the nodes asked during one position calculation, which reads one
    /// state of the map; kept while `successorMemoOn`, emptied when the calculation ends.
    std::vector<PLSuccessorMemo> successorMemo;
    uint8_t successorMemoOn = 0;
    int32_t distSinceFeedback = 0;
    int32_t evalIndex = -1;
    uint8_t candOutputFlag = 0;
    OnOffRoad onOffRoad;
    int32_t rectChanged = 0;          ///< the last bounding-rectangle update moved the search rectangle
    int32_t candSeparation = 0;
    /// The candidate confidence published with every result: the separation of the last fusion
    /// decision, or the evaluators' code (50, 444, 777, 888) that replaced it.
    int32_t m_CandidateConfidence = 0;
    VPCandidate lastCandidate;        ///< the recorded best candidate of playback
    PLCandidateSpread candSpread;
    PLFusionState fusion;  ///< the feedback's regression window, lateral memo and turn count
};

struct PL : VPObject, PL_o {
    /// Signature 0 until created; every member in its empty state.
    explicit PL(VPObject* pOwner);

    /// Slot 3: vpPLDestroy.
    int Destroy() override;
    /// Slot 4: vpPLSetpParam.
    int SetpParam(uint16_t ui16ParamId, void* pValue) override;
    /// Slot 5: vpPLSetStringParam.
    int SetStringParam(const char* pszName, const char* pszValue) override;

    /// Installs the fusion layer's callback table: flag 0 the table's own entries, which must all
    /// be present but entry 3; otherwise the layer's own functions.
    int SetFLCallbacks(const FLCallBacks* pFLCallBacks, int iFlag);
    /// Clears the record file.
    int EndWriteFile();

    bool couldUseDatabase() const { return bUseDbase != 0; }
    bool isDatabaseUsable() const { return bUseDbase != 0; }
    /// The L pool holds at least one segment.
    bool isRoadNetworkAvailable() const;
};

/// Initialises the object: defaults, the two pools and the 30 candidate records.
int vpPLCreate(PL* pPL, const utUtilities_t* pUtilities, VPDiag* pDiagRecord, const char* pszName);
/// Releases the lists; signature 0.
int vpPLDestroy(PL* pPL);
/// Destroys the attached fusion layer with every object below it, then the PL; failures are only
/// traced.
int vpPLDestroyAll(PL* pPL);
/// The PL itself for its own name (30 characters), else the fusion layer's object of that name;
/// none: null and 0.
int vpPLGetDataObject(PL* pPL, const char* pszName, VPObject** ppObject);
int vpPLSetpParam(PL* pPL, uint16_t ui16ParamId, void* pValue);
int vpPLSetStringParam(PL* pPL, const char* pszName, const char* pszValue);
/// The installed fusion layer.
int vpPLGetFL(PL* pPL, FL** phFL);
/// Stores the record file and its version.
int vpPLBeginWriteFile(PL* pPL, utIO_o* hRecordFile, uint16_t ui16RecordVersion);
/// Replaces the lane-matching processor.
int vpPLSetLaneMatchProcessor(PL* pPL, std::shared_ptr<vp::lanematching::ILaneMatchProcessor> pProcessor);
/// Number of position settings (no lock).
int vpPLGetSetPositionCount(const PL* pPL);
/// The segment accessor of a map id (the caller owns it).
std::unique_ptr<IVPSegmentAccessor> vpPLGetSegmentAccessor(PL* pPL, const VPDBId& id);
/// The shape-point query of the map access.
IShapePointQuery* vpPLGetShapePointQuery(PL* pPL);
/// The successor information of a node; 0 when no node query can be made. During a position
/// calculation a node is asked of the map once, later asks get the same records.
int vpPLGetSuccessorInfo(PL* pPL, const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& nodeId,
                         SuccessorInfoList* pSuccessors);
/// Starts (bOn) or ends the successor memo of one position calculation; ending forgets its records.
void vpPLSetSuccessorMemo(PL* pPL, bool bOn);

/// True for a created PL object.
inline bool vpIsPL(const PL* pPL)
{
    return vpObjectSignatureEquals(pPL, VP_SIG_PL);
}

/// True while the PL takes the vehicle as on the road.
inline bool vpPLIsOnRoad(const PL* pPL)
{
    return vpPLOnRoad(pPL->onOffRoad);
}
