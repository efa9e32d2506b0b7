// The lane result of a cycle: the CandidateLaneData block filled from the frame's result and the
// lane model, with the code tables of marking types, lane types and lane-change flags.
#include <array>
#include <cmath>

#include "lanematching/Geodesy.h"
#include "lanematching/controller/LaneMatchingController.h"
#include "zel/common/units/CommonUnitRangeError.h"

namespace zel::nav::sdk::positioning::lanematching {

namespace {

using zel::common::units::Distance;

/// Lane-data codes of the marking types 1 to 21.
constexpr std::array<uint8_t, 21> kMarkingCodes = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                                   17, 11, 19, 16, 14, 15, 18, 17, 12, 13};
// Lies outside the codes of the table above, which end at 19, so it cannot be mistaken for a known
// marking.
constexpr uint8_t kNoMarkingCode = 25;

struct LaneTypeCode {
    int32_t laneType;
    uint32_t code;
};
// Lane types 2 and 3 do not keep their order in the codes, so the pairs are searched rather than
// computed.
constexpr std::array<LaneTypeCode, 3> kLaneTypeCodes = {{{1, 0}, {2, 2}, {3, 1}}};
constexpr uint32_t kOtherLaneTypeCode = 5;

/// The crossing values that allow a change to the left and to the right.
constexpr int32_t kLeftCrossable = 1;
constexpr int32_t kRightCrossable = 2;

// 90 degrees in units of 1e-5 degree.
constexpr double kMaxLatitude = 9000000.0;  ///< 1e-5 degree
// Both limits lie inside the signed 32-bit range, so the cast in toDistance cannot overflow.
constexpr double kMinDistance = -2000000000.0;
constexpr double kMaxDistance = 2000000000.0;
const char* const kTxtDistanceRange = "Distance out of range: ";

/// Share of the lane travelled, and the length, from which the next segment is looked for.
constexpr double kNearEndShare = 0.75;
constexpr double kShortLane = 50.0;  ///< metres

/// A Distance of a value; 0 when it is not finite, a range error outside the Distance range.
Distance toDistance(double value)
{
    // This must precede the range check: NaN fails both comparisons there and would reach the
    // integer cast, while an infinity would throw.
    if (!std::isfinite(value)) {
        return Distance(0);
    }
    if (value < kMinDistance || value > kMaxDistance) {
        throw zel::common::units::CommonUnitRangeError(kTxtDistanceRange + std::to_string(value));
    }
    return Distance(static_cast<int32_t>(value));
}

/// The marking code and crossing value of a lane side: its last boundary, or 25 and 4.
std::pair<uint8_t, int32_t> sideOf(const core::dlm::LaneBoundaryGroup* group)
{
    // A missing side yields a crossing value that laneChangeFlags matches on neither side, so it
    // never allows a change.
    if (group == nullptr || group->boundaries.empty() || group->boundaries.back() == nullptr) {
        return {kNoMarkingCode, core::dlm::LaneBoundary::kCrossingUnknown};
    }
    const core::dlm::LaneBoundary& last = *group->boundaries.back();
    return {markingTypeCode(last.markingType), last.crossing};
}

}  // namespace

// Types count from 1, the table from 0. Type 1 gives 0, while types 12 and 19 both give 17, so a
// code cannot always be turned back into its type.
uint8_t markingTypeCode(int32_t markingType)
{
    if (markingType < 1 || markingType > static_cast<int32_t>(kMarkingCodes.size())) {
        return kNoMarkingCode;
    }
    return kMarkingCodes[static_cast<std::size_t>(markingType - 1)];
}

uint32_t laneTypeCode(int32_t laneType)
{
    for (const LaneTypeCode& entry : kLaneTypeCodes) {
        if (entry.laneType == laneType) {
            return entry.code;
        }
    }
    return kOtherLaneTypeCode;
}

// With only the right side crossable the flags are {0, 1} when the orientation flag is set and {1,
// 0} when it is clear; the left side alone gives the reverse. Both sides together give {1, 1}
// whatever the orientation.
std::pair<uint8_t, uint8_t> laneChangeFlags(int32_t left, int32_t right, uint8_t orientationFlag)
{
    const bool l = left == kLeftCrossable;
    const bool r = right == kRightCrossable;
    if (l && r) {
        return {1, 1};
    }
    if (r) {
        return orientationFlag != 0 ? std::pair<uint8_t, uint8_t>{0, 1} : std::pair<uint8_t, uint8_t>{1, 0};
    }
    if (l) {
        return orientationFlag != 0 ? std::pair<uint8_t, uint8_t>{1, 0} : std::pair<uint8_t, uint8_t>{0, 1};
    }
    return {0, 0};
}

namespace {

// Declared ahead because laneDataOf calls fillLaneFields, which calls lookAheadCheck, and both are
// defined further down.
void lookAheadCheck(const core::dlm::Lane& lane, const core::dlm::IDataProvider& provider, uint8_t& refresh);
void fillLaneFields(CandidateLaneData& block, const core::dlm::Lane& lane, const core::dlm::Segment& segment,
                    const LaneMatchResult& result, const core::dlm::IDataProvider& provider, uint8_t& refresh);

}  // namespace

// Besides filling the block, this changes the state of the provider's segments through their
// pointers. refresh is written only when the look-ahead check runs, so otherwise the caller's
// value stays.
CandidateLaneData laneDataOf(const LaneMatchResult& result, uint64_t previousId,
                             const core::dlm::IDataProvider& provider, uint8_t& refresh)
{
    CandidateLaneData data;
    // NaN stands for no position: states handled by neither branch below leave the position fields
    // at their defaults.
    double latitude = kNaN;
    double longitude = kNaN;
    if (isMatchState(result.state)) {
        latitude = result.laneLatitude;
        longitude = result.laneLongitude;
    } else if (result.state == FAILED_NO_MAP || result.state == NO_MATCH_BAD_FIT) {
        // Without a matched lane the vehicle's own position is reported instead.
        latitude = result.vehiclePosition.latitude;
        longitude = result.vehiclePosition.longitude;
    }
    if (std::isfinite(latitude) && std::isfinite(longitude)) {
        data.position = zel::nav::middleware::interface::types::GeoPosition(latitude, longitude);
        // The heading is kept in thousandths and cut, not rounded: 12.3456 becomes 12345.
        const double heading = result.vehiclePosition.heading * 1000.0;
        data.Heading = zel::common::units::Angle(std::isfinite(heading) ? static_cast<int32_t>(heading) : 0);
        // The position is stored even when this check fails; only the flag tells the reader.
        data.positionValid = std::fabs(latitude * 100000.0) <= kMaxLatitude ? 1 : 0;
    }
    if (!std::isnan(result.probability)) {
        data.probability = result.probability;
    }
    const std::vector<core::dlm::Segment*> segments = provider.getSegments();
    auto markBehind = [&](uint64_t id) {
        for (core::dlm::Segment* segment : segments) {
            if (segment->id == id) {
                segment->state = core::dlm::Segment::kBehind;
            }
        }
    };
    // Position and probability are already filled at this point, so they are reported even without
    // a lane model.
    if (segments.empty()) {
        data.linkFlagClear = 1;
        return data;
    }
    if (!isMatchState(result.state)) {
        // Losing the match also retires the segment matched before.
        markBehind(previousId);
        return data;
    }
    data.LaneGroupId = result.laneInfo.laneGroupNumber;
    for (core::dlm::Segment* segment : segments) {
        if (segment->id != result.laneInfo.segmentId) {
            continue;
        }
        // These two fields are set as soon as the segment is found, even if the lane is not;
        // laneDataValid is what confirms the lane.
        data.NumberOfLanes = static_cast<uint8_t>(segment->lanes.size());
        data.linkFlagClear = segment->orientationFlag == 0 ? 1 : 0;
        for (std::size_t k = 0; k < segment->lanes.size(); ++k) {
            const core::dlm::Lane* lane = segment->lanes[k];
            if (lane == nullptr || lane->id != result.laneInfo.laneId) {
                continue;
            }
            // The index is the place in the segment's list, and null entries count towards it.
            data.LaneIndex = static_cast<uint8_t>(k);
            data.laneDataValid = 1;
            data.laneDataSource = 0;
            data.roadFeatureId = segment->roadFeatureId;
            data.StartToEnd = static_cast<uint32_t>(segment->direction);
            segment->state = core::dlm::Segment::kCurrent;
            // Without this check, staying on the same segment would undo the current state set
            // just above.
            if (segment->id != previousId) {
                markBehind(previousId);
            }
            fillLaneFields(data, *lane, *segment, result, provider, refresh);
            return data;
        }
    }
    return data;
}

namespace {

void fillLaneFields(CandidateLaneData& block, const core::dlm::Lane& lane, const core::dlm::Segment& segment,
                    const LaneMatchResult& result, const core::dlm::IDataProvider& provider, uint8_t& refresh)
{
    // Without a centre line the travelled distance and the look-ahead are skipped, but markings,
    // flags and lane type are still filled.
    if (lane.centreLine && !lane.centreLine->isEmpty()) {
        const geos::geom::Coordinate& first = lane.centreLine->getCoordinateN(0);
        // This is the direct distance from the lane's first point to the matched position, so on a
        // curved lane it is shorter than the path driven.
        const double metres = geodesicDistance(first.x, first.y, result.laneLongitude, result.laneLatitude);
        // Metres become whole hundredths: 12.345 is stored as 1234.
        block.DistTravelledOnLane = toDistance(std::trunc(metres * 100.0));
        if (lane.length > 0.0) {
            const double whole = std::isfinite(metres) ? std::trunc(metres) : 0.0;
            // A percentage of the lane length from whole metres: 95.8 m on a lane of 120 gives 95
            // * 100 / 120, about 79.2.
            block.lastValue = static_cast<float>(whole * 100.0 / lane.length);
            // On a lane of 120, 90 m is a share of exactly 0.75 and does not trigger the check,
            // but 91 m does. Short lanes are checked from their start.
            if (whole / lane.length > kNearEndShare || lane.length <= kShortLane) {
                lookAheadCheck(lane, provider, refresh);
            }
        }
    }
    const std::pair<uint8_t, int32_t> left = sideOf(lane.firstBoundaryGroup);
    const std::pair<uint8_t, int32_t> right = sideOf(lane.secondBoundaryGroup);
    block.firstElementType = left.first;
    block.secondElementType = right.first;
    const std::pair<uint8_t, uint8_t> flags = laneChangeFlags(left.second, right.second, segment.orientationFlag);
    block.flag1 = flags.first;
    block.flag2 = flags.second;
    // Despite its name, laneCount receives the lane type code.
    block.laneCount = laneTypeCode(result.laneInfo.laneType);
    if (!std::isnan(result.lateralPosition)) {
        // The lateral position is a share of the lane: 0.25 gives 25 and 75. Each part is cut
        // separately, so 0.333 gives 33 and 66, which add up to 99.
        block.firstDistance = toDistance(std::trunc(result.lateralPosition * 100.0));
        block.secondDistance = toDistance(std::trunc((1.0 - result.lateralPosition) * 100.0));
    }
}

// Looks for a lane of another segment that begins at the connection where this one ends; refresh
// becomes 1 only when there is none.
void lookAheadCheck(const core::dlm::Lane& lane, const core::dlm::IDataProvider& provider, uint8_t& refresh)
{
    // Cleared first, so that the early return on a found successor leaves it at 0.
    refresh = 0;
    for (const core::dlm::Segment* segment : provider.getSegments()) {
        // The lane's own segment is skipped, since only a different segment counts as a
        // continuation.
        if (segment == lane.segment) {
            continue;
        }
        for (const core::dlm::Lane* other : segment->lanes) {
            if (other != nullptr && other->fromConnection == lane.toConnection) {
                return;
            }
        }
    }
    refresh = 1;
}

}  // namespace

}  // namespace zel::nav::sdk::positioning::lanematching
