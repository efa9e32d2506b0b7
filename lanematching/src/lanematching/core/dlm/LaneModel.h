// The HD lane model: segments (one per lane group of a road feature), lanes with a centre line
// and two boundary groups, lane boundaries and the groups that bundle them. Geometry is in
// degrees (x longitude, y latitude) as line strings of the global factory. Pointers between the
// objects are owned by convention: deleteSegment frees a segment with everything it holds.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <geos/geom/Envelope.h>
#include <geos/geom/LineString.h>

#include "lanematching/core/dlm/LaneInfo.h"
#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"

namespace zel::nav::sdk::positioning::lanematching::core::dlm {

using GlobalRoadFeatureId = zel::nav::middleware::interface::types::common::GlobalRoadFeatureId;
using LinePtr = std::unique_ptr<geos::geom::LineString>;

class Segment;
class LaneBoundaryGroup;

/// The common base of the model's classes.
class IBase {
public:
    virtual ~IBase() = default;

protected:
    IBase() = default;
    IBase(const IBase&) = default;
    IBase& operator=(const IBase&) = default;
};

/// 1 for marking types that are lines one may not cross, the negated flag for the types that
/// depend on it, 0 otherwise.
int32_t markingTypeTest(int32_t markingType, int32_t flag);
/// 1 for drivable lane types (1 to 3), 0 otherwise.
int32_t isDrivableLaneType(int32_t laneType);
/// 1 for types 1 to 3, the negated flag for 5 to 7, 0 otherwise.
int32_t laneTypeTest(int32_t laneType, int32_t flag);

/// One marking stretch of a lane's side.
class LaneBoundary : public IBase {
public:
    static constexpr int32_t kCrossingUnknown = 4;

    LaneBoundary() = default;
    LaneBoundary(const LaneBoundary& other);
    LaneBoundary& operator=(const LaneBoundary& other);

    /// markingTypeTest of the own marking type with the flag set.
    int32_t markingTest() const { return markingTypeTest(markingType, 1); }

    LinePtr line;
    int32_t markingType = 0;
    int32_t crossing = kCrossingUnknown;
};

/// The boundaries of one side of a lane; the group does not free them.
class LaneBoundaryGroup : public IBase {
public:
    std::vector<LaneBoundary*> boundaries;
};

class Lane : public IBase {
public:
    Lane() = default;
    Lane(uint64_t id, int32_t laneType, LinePtr centreLine, Segment* segment, const Lane* connectedLane,
         LaneBoundaryGroup* firstGroup, LaneBoundaryGroup* secondGroup, double width, double length,
         uint16_t fromConnection, uint16_t toConnection);
    Lane(const Lane& other);
    Lane& operator=(const Lane& other);

    LaneInfo getLaneInfo() const;

    uint64_t id = 0;
    uint16_t fromConnection = 0;
    uint16_t toConnection = 0;
    LinePtr centreLine;
    std::vector<uint64_t> connectedLaneIds;
    Segment* segment = nullptr;
    LaneBoundaryGroup* firstBoundaryGroup = nullptr;   ///< left boundaries
    LaneBoundaryGroup* secondBoundaryGroup = nullptr;  ///< right boundaries
    int32_t laneType = 0;
    double width = std::numeric_limits<double>::signaling_NaN();  ///< metres; -1 when a side is missing
    double length = 0.0;         ///< metres
};

class Segment : public IBase {
public:
    static constexpr int32_t kBehind = 0;
    static constexpr int32_t kCurrent = 1;
    static constexpr int32_t kAhead = 2;
    static constexpr std::size_t kDefaultCapacity = 5;

    explicit Segment(std::size_t capacity = kDefaultCapacity);
    Segment(std::size_t laneCapacity, std::size_t groupCapacity);
    Segment(uint64_t id, std::size_t laneCapacity, std::size_t groupCapacity);
    Segment(uint64_t id, const std::vector<Lane*>& lanes, const std::vector<LaneBoundaryGroup*>& groups);
    /// Copies the pointers, not the objects; the copy starts ahead with its flags and time cleared.
    Segment(const Segment& other);
    Segment& operator=(const Segment& other);

    void addLane(Lane* lane);                                 ///< extends the envelope
    void addBoundaryGroup(LaneBoundaryGroup* group);          ///< extends the envelope
    void addLanes(const std::vector<Lane*>& more);            ///< envelope unchanged
    void addBoundaryGroups(const std::vector<LaneBoundaryGroup*>& more);  ///< envelope unchanged
    void addConnectedId(const GlobalRoadFeatureId& id);
    /// Removes the first equal entry; false when there is none.
    bool removeConnectedId(const GlobalRoadFeatureId& id);
    void recomputeEnvelope();

    const geos::geom::Envelope& getEnvelope() const { return *m_envelope; }

    uint64_t id = 0;
    uint16_t laneGroupNumber = 0;
    GlobalRoadFeatureId roadFeatureId;
    int32_t direction = 0;
    std::vector<Lane*> lanes;
    std::vector<LaneBoundaryGroup*> boundaryGroups;
    uint8_t orientationFlag = 0;
    int32_t state = kAhead;
    uint8_t startToEnd = 0;
    uint8_t passableNode1 = 0;
    uint8_t passableNode2 = 0;
    uint8_t connectedIdCount = 0;
    std::vector<GlobalRoadFeatureId> connectedRoadFeatureIds;
    uint32_t timeStamp = 0;

private:
    void extendEnvelope(const geos::geom::LineString* line);
    void extendEnvelope(const LaneBoundaryGroup& group);

    std::unique_ptr<geos::geom::Envelope> m_envelope = std::make_unique<geos::geom::Envelope>();
};

/// Frees a boundary group with its boundaries.
void deleteBoundaryGroup(LaneBoundaryGroup* group);
/// Frees a segment with every boundary of every group, each group and every lane.
void deleteSegment(Segment* segment);

struct SegmentDeleter {
    void operator()(Segment* segment) const { deleteSegment(segment); }
};
struct BoundaryGroupDeleter {
    void operator()(LaneBoundaryGroup* group) const { deleteBoundaryGroup(group); }
};
using SegmentPtr = std::unique_ptr<Segment, SegmentDeleter>;
using BoundaryGroupPtr = std::unique_ptr<LaneBoundaryGroup, BoundaryGroupDeleter>;

/// The ordering of ids as the map data defines it: their difference truncated to 32 bits. It is
/// no order; compare ids directly wherever they are ordered.
int32_t compareIds(uint64_t a, uint64_t b);

/// The part an id gives its direction: 1000 for start to end (direction 1), 2000 for any other.
uint64_t directionIdTerm(int32_t direction);
/// A lane id from its parts for callers that name a lane without its segment record:
/// 10000000 x tile + 10000 x road feature + 100 x lane group + lane index + the direction term,
/// summed in 64 bits, where even the largest parts fit.
uint64_t laneIdFromParts(uint32_t tileId, uint32_t roadFeatureId, uint16_t laneGroupNumber, uint8_t laneIndex,
                         int32_t direction);

}  // namespace zel::nav::sdk::positioning::lanematching::core::dlm
