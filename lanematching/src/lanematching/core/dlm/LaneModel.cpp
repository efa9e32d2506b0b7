// The lane model's classes: copies, envelopes and disposal.
#include "lanematching/core/dlm/LaneModel.h"

#include <algorithm>
#include <array>
#include <limits>

#include <geos/geom/GeometryFactory.h>

namespace zel::nav::sdk::positioning::lanematching::core::dlm {

namespace {

/// markingTypeTest by model marking type: 1 always, -1 the negated flag, 0 never.
constexpr std::array<int8_t, 15> kMarkingTest = {0, 1, 1, -1, -1, 1, 1, 1, -1, 1, 1, 1, 0, -1, 1};
// Indexed by model lane type. It has eight entries, so types 0 to 7 are covered and
// isDrivableLaneType must reject the rest before indexing.
constexpr std::array<int8_t, 8> kDrivable = {0, 1, 1, 1, 0, 0, 0, 0};

// A null line stays null, so objects without geometry can be copied. The copy is made by the
// line's own factory, which must outlive it as it must outlive the source.
LinePtr cloneLine(const LinePtr& line)
{
    if (!line) {
        return nullptr;
    }
    return line->getFactory()->createLineString(*line);
}

}  // namespace

int32_t markingTypeTest(int32_t markingType, int32_t flag)
{
    // The range check has to come before the cast: a negative type would become a huge index.
    // Types from 15 up have no entry and give 0.
    if (markingType < 0 || markingType >= static_cast<int32_t>(kMarkingTest.size())) {
        return 0;
    }
    // For example, type 3 has the entry -1, so flag 0 gives 1 and flag 1 gives 0.
    // LaneBoundary::markingTest passes 1 and therefore gets 0 for every such type.
    switch (kMarkingTest[static_cast<std::size_t>(markingType)]) {
    case 1:
        return 1;
    case -1:
        return flag == 0 ? 1 : 0;
    default:
        return 0;
    }
}

int32_t isDrivableLaneType(int32_t laneType)
{
    if (laneType < 0 || laneType >= static_cast<int32_t>(kDrivable.size())) {
        return 0;
    }
    return kDrivable[static_cast<std::size_t>(laneType)];
}

// Types 1 to 3 pass whatever the flag is, while 5 to 7 pass only with flag 0. Type 4 lies between
// the two ranges and gives 0 in both cases.
int32_t laneTypeTest(int32_t laneType, int32_t flag)
{
    if (laneType >= 1 && laneType <= 3) {
        return 1;
    }
    if (laneType >= 5 && laneType <= 7) {
        return flag == 0 ? 1 : 0;
    }
    return 0;
}

// The line is held by a unique_ptr, so the copy needs a clone of its own; changing or freeing one
// boundary leaves the other intact.
LaneBoundary::LaneBoundary(const LaneBoundary& other)
    : IBase(other), line(cloneLine(other.line)), markingType(other.markingType), crossing(other.crossing)
{
}

LaneBoundary& LaneBoundary::operator=(const LaneBoundary& other)
{
    if (this != &other) {
        line = cloneLine(other.line);
        markingType = other.markingType;
        crossing = other.crossing;
    }
    return *this;
}

// Takes over the centre line, but keeps the segment and groups as plain pointers it does not free.
// The lane is not entered in the segment's list; the caller has to add it.
Lane::Lane(uint64_t laneId, int32_t type, LinePtr centre, Segment* owner, const Lane* connectedLane,
           LaneBoundaryGroup* firstGroup, LaneBoundaryGroup* secondGroup, double laneWidth, double laneLength,
           uint16_t from, uint16_t to)
    : id(laneId), fromConnection(from), toConnection(to), centreLine(std::move(centre)), segment(owner),
      firstBoundaryGroup(firstGroup), secondBoundaryGroup(secondGroup), laneType(type), width(laneWidth),
      length(laneLength)
{
    // Only the id is taken from the connected lane, not the pointer, so that lane may be freed
    // later. A change of its id afterwards is not followed here.
    if (connectedLane != nullptr) {
        connectedLaneIds.push_back(connectedLane->id);
    }
}

// The centre line is cloned, while the segment and both boundary groups are shared with the
// source. They must outlive the copy wherever it uses them.
Lane::Lane(const Lane& other)
    : IBase(other), id(other.id), fromConnection(other.fromConnection), toConnection(other.toConnection),
      centreLine(cloneLine(other.centreLine)), connectedLaneIds(other.connectedLaneIds), segment(other.segment),
      firstBoundaryGroup(other.firstBoundaryGroup), secondBoundaryGroup(other.secondBoundaryGroup),
      laneType(other.laneType), width(other.width), length(other.length)
{
}

Lane& Lane::operator=(const Lane& other)
{
    if (this != &other) {
        // The full copy comes first because cloning and list copying may throw. The remaining
        // steps only move or assign plain values, so a failure leaves this lane unchanged.
        Lane copy(other);
        id = copy.id;
        fromConnection = copy.fromConnection;
        toConnection = copy.toConnection;
        centreLine = std::move(copy.centreLine);
        connectedLaneIds = std::move(copy.connectedLaneIds);
        segment = copy.segment;
        firstBoundaryGroup = copy.firstBoundaryGroup;
        secondBoundaryGroup = copy.secondBoundaryGroup;
        laneType = copy.laneType;
        width = copy.width;
        length = copy.length;
    }
    return *this;
}

LaneInfo Lane::getLaneInfo() const
{
    LaneInfo info;
    info.laneId = id;
    info.laneType = laneType;
    // A lane without a segment still gives its id and type; the segment fields then keep the zeros
    // of LaneInfo.
    if (segment != nullptr) {
        info.laneGroupNumber = segment->laneGroupNumber;
        info.segmentId = segment->id;
        info.startToEnd = segment->startToEnd;
        info.direction = segment->direction;
        info.passableNode1 = segment->passableNode1;
        info.passableNode2 = segment->passableNode2;
    }
    return info;
}

// Reserves one boundary group more than lanes, as n lanes side by side have n + 1 edges: 5 gives
// 6. It is only reserved room, and both lists can grow past it.
Segment::Segment(std::size_t capacity) : Segment(capacity, capacity + 1) {}

Segment::Segment(std::size_t laneCapacity, std::size_t groupCapacity)
{
    lanes.reserve(laneCapacity);
    boundaryGroups.reserve(groupCapacity);
}

Segment::Segment(uint64_t segmentId, std::size_t laneCapacity, std::size_t groupCapacity)
    : Segment(laneCapacity, groupCapacity)
{
    id = segmentId;
}

Segment::Segment(uint64_t segmentId, const std::vector<Lane*>& someLanes,
                 const std::vector<LaneBoundaryGroup*>& groups)
    : id(segmentId), lanes(someLanes), boundaryGroups(groups)
{
    // The envelope object already exists here, since its member initialiser runs before the
    // constructor body. The entries of both lists must not be null.
    recomputeEnvelope();
}

// Both segments now list the same lanes and groups, so only one of them may go to deleteSegment.
// The lanes' segment pointers still name the original.
Segment::Segment(const Segment& other)
    : IBase(other), id(other.id), laneGroupNumber(other.laneGroupNumber), roadFeatureId(other.roadFeatureId),
      direction(other.direction), lanes(other.lanes), boundaryGroups(other.boundaryGroups),
      orientationFlag(other.orientationFlag), connectedIdCount(other.connectedIdCount),
      connectedRoadFeatureIds(other.connectedRoadFeatureIds),
      m_envelope(std::make_unique<geos::geom::Envelope>(*other.m_envelope))
{
    // Copying a vector does not carry over its spare capacity, so the room is reserved again.
    lanes.reserve(kDefaultCapacity);
    boundaryGroups.reserve(kDefaultCapacity + 1);
}

Segment& Segment::operator=(const Segment& other)
{
    if (this != &other) {
        // The envelope is duplicated, not shared. Unlike the copy constructor, assignment also
        // takes over state, flags and time stamp. Lanes and groups listed here before are dropped
        // from the lists without being freed, so something else must own them.
        m_envelope = std::make_unique<geos::geom::Envelope>(*other.m_envelope);
        id = other.id;
        laneGroupNumber = other.laneGroupNumber;
        roadFeatureId = other.roadFeatureId;
        direction = other.direction;
        lanes = other.lanes;
        boundaryGroups = other.boundaryGroups;
        orientationFlag = other.orientationFlag;
        state = other.state;
        startToEnd = other.startToEnd;
        passableNode1 = other.passableNode1;
        passableNode2 = other.passableNode2;
        connectedIdCount = other.connectedIdCount;
        connectedRoadFeatureIds = other.connectedRoadFeatureIds;
        timeStamp = other.timeStamp;
    }
    return *this;
}

// The lane must not be null, but its centre line may be; the envelope then stays as it is. The
// lane's own segment pointer is not set here.
void Segment::addLane(Lane* lane)
{
    lanes.push_back(lane);
    extendEnvelope(lane->centreLine.get());
}

void Segment::addBoundaryGroup(LaneBoundaryGroup* group)
{
    boundaryGroups.push_back(group);
    extendEnvelope(*group);
}

// The argument must not be this segment's own list, as a vector cannot insert a range of itself.
// Call recomputeEnvelope afterwards if the envelope has to cover the new lanes.
void Segment::addLanes(const std::vector<Lane*>& more) { lanes.insert(lanes.end(), more.begin(), more.end()); }

void Segment::addBoundaryGroups(const std::vector<LaneBoundaryGroup*>& more)
{
    boundaryGroups.insert(boundaryGroups.end(), more.begin(), more.end());
}

// Equal entries are not filtered out. The count has to change together with the list, here and in
// removeConnectedId.
void Segment::addConnectedId(const GlobalRoadFeatureId& roadFeature)
{
    connectedRoadFeatureIds.push_back(roadFeature);
    ++connectedIdCount;
}

bool Segment::removeConnectedId(const GlobalRoadFeatureId& roadFeature)
{
    // An id added twice needs two removals, because only the first match is erased.
    const auto found = std::find(connectedRoadFeatureIds.begin(), connectedRoadFeatureIds.end(), roadFeature);
    if (found == connectedRoadFeatureIds.end()) {
        return false;
    }
    connectedRoadFeatureIds.erase(found);
    --connectedIdCount;
    return true;
}

void Segment::recomputeEnvelope()
{
    // Expanding can only enlarge an envelope, so it is emptied first; otherwise the extent of
    // geometry no longer listed would remain.
    m_envelope->setToNull();
    for (const Lane* lane : lanes) {
        extendEnvelope(lane->centreLine.get());
    }
    for (const LaneBoundaryGroup* group : boundaryGroups) {
        extendEnvelope(*group);
    }
}

void Segment::extendEnvelope(const geos::geom::LineString* line)
{
    // Lanes and boundaries may have no line; they add nothing to the envelope.
    if (line != nullptr && !line->isEmpty()) {
        m_envelope->expandToInclude(line->getEnvelopeInternal());
    }
}

void Segment::extendEnvelope(const LaneBoundaryGroup& group)
{
    for (const LaneBoundary* boundary : group.boundaries) {
        extendEnvelope(boundary->line.get());
    }
}

void deleteBoundaryGroup(LaneBoundaryGroup* group)
{
    if (group == nullptr) {
        return;
    }
    // The boundaries go first because the list naming them lives in the group and disappears with
    // it.
    for (LaneBoundary* boundary : group->boundaries) {
        delete boundary;
    }
    delete group;
}

void deleteSegment(Segment* segment)
{
    if (segment == nullptr) {
        return;
    }
    // Each group may be listed only once and each boundary may belong to one group only, or it
    // would be freed twice. The lanes still point to the freed groups for a moment, which is
    // harmless as a lane's destructor does not touch them.
    for (LaneBoundaryGroup* group : segment->boundaryGroups) {
        deleteBoundaryGroup(group);
    }
    for (Lane* lane : segment->lanes) {
        delete lane;
    }
    delete segment;
}

// For example, 5 and 7 give -2, but 4294967296 and 0 give 0, so a result of 0 does not prove that
// the ids are equal.
int32_t compareIds(uint64_t a, uint64_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a - b)); }

uint64_t directionIdTerm(int32_t direction)
{
    constexpr int32_t kStartToEnd = 1;
    constexpr uint64_t kStartToEndTerm = 1000;
    constexpr uint64_t kOtherDirectionTerm = 2000;
    return direction == kStartToEnd ? kStartToEndTerm : kOtherDirectionTerm;
}

uint64_t laneIdFromParts(uint32_t tileId, uint32_t roadFeatureId, uint16_t laneGroupNumber, uint8_t laneIndex,
                         int32_t direction)
{
    constexpr uint64_t kTileFactor = 10000000;
    constexpr uint64_t kRoadFeatureFactor = 10000;
    constexpr uint64_t kLaneGroupFactor = 100;
    // The 64-bit factors make each product 64 bits wide. Tile 2, road feature 3, lane group 4,
    // lane index 1 and direction 1 give 20000000 + 30000 + 400 + 1 + 1000 = 20031401.
    return kTileFactor * tileId + kRoadFeatureFactor * roadFeatureId + kLaneGroupFactor * laneGroupNumber +
           laneIndex + directionIdTerm(direction);
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::dlm
