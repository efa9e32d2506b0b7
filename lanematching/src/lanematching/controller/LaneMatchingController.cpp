// The HD lane-matching cycle: camera-frame choice, position, camera lines, crossings, the lane
// from camera or map, the no-map upkeep and the publication of the cycle.
#include "lanematching/controller/LaneMatchingController.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "lanematching/LmLoggers.h"
#include "lanematching/core/dlm/SegmentConverter.h"

namespace zel::nav::sdk::positioning::lanematching {

namespace {

using zel::common::logging::LogLevel;

const char* const kTxtCaughtPrefix = "LaneMatching Controller  :  ";
const char* const kTxtCaught = " Caught exc.: ";
const char* const kTxtTimeStamp = "TimeStamp = ";
const char* const kTxtNoPosition = "FAILED_NO_POSITION_INFO";

const char* const kStepPositionCalculator = "startPositionCalculator";
const char* const kStepBvLineTransformer = "startBVLineTransformer";
const char* const kStepLaneMatchCalculation = "startLaneMatchCalculation";
const char* const kStepMapOnlyMatch = "startMapOnlyMatchCalculator";
const char* const kStepFindAndEvaluate = "findAndEvaluatePCPs";
const char* const kStepTransform = "transformSegmentsToLMStructure";
const char* const kStepRun = "runLaneMatching";

constexpr uint64_t kRingEntries = CameraInputData::kEntries;

void logCaught(const char* step, const std::exception& e)
{
    ZEL_LOG(exceptionLogger(), LogLevel::Error, kTxtCaughtPrefix << step << kTxtCaught << e.what() << '\n');
}

/// Runs one step of the cycle; false when it threw (and the exception was logged).
template <class Step>
bool guarded(const char* name, const Step& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception are turned into a false return; anything
        // else passes through to the caller.
        logCaught(name, e);
        return false;
    }
}

// Starts from the initial result, so nothing but the state differs from it and no lane or position
// of an earlier cycle is carried over.
LaneMatchResult withState(int32_t state)
{
    LaneMatchResult result = initialLaneMatchResult();
    result.state = state;
    return result;
}

core::position_input::SourcePosition sample(const zel::nav::middleware::interface::types::GeoPosition& position,
                                            const zel::common::units::Angle& heading,
                                            const zel::common::units::Speed& speed, int64_t t)
{
    core::position_input::SourcePosition s;
    s.longitude = position.getLongitudeInDegrees();
    s.latitude = position.getLatitudeInDegrees();
    // With an integer count, the first division drops the last three digits before the value
    // becomes floating point: 123456789 gives 123456 and then 123.456.
    s.heading = static_cast<double>(heading.getCount() / 1000) / 1000.0;
    s.speed = speed.getCount() / 100.0;
    s.timestamp = t;
    return s;
}

}  // namespace

// The input is built from params, which therefore has to stay declared before it: members are
// initialised in the order of their declaration.
PositionCalculator::PositionCalculator() : input(params) {}

// The provider is dereferenced here and used again in the destructor, so it must not be null and
// has to outlive the controller. The final release hands it an empty segment list to start from.
LaneMatchingController::LaneMatchingController(core::dlm::IDataProvider* provider)
    : m_provider(provider),
      m_core(std::make_unique<core::central::CoreFunction>(m_coreParams, *provider)),
      m_mapOnly(std::make_unique<core::matching::MapOnlyMatch>(*provider, m_mapOnlyParams)),
      m_siteTracker(std::make_unique<ConstructionSiteTracker>(*provider))
{
    releaseSegments();
}

LaneMatchingController::~LaneMatchingController() { releaseSegments(); }

// The controller owns the segments and deletes them here. The list is emptied before the
// hand-over, so the provider is not given pointers to deleted segments.
void LaneMatchingController::releaseSegments()
{
    for (core::dlm::Segment* segment : m_segments) {
        core::dlm::deleteSegment(segment);
    }
    m_segments.clear();
    handOverSegments();
}

// Has to be called after each change to m_segments, because the provider answers the other steps'
// questions about the lane model from the list it was last given.
void LaneMatchingController::handOverSegments()
{
    m_provider->clearSegments();
    m_provider->setSegments(m_segments);
}

// Takes the lines of the newest frame that is recent enough, so there is at most one group. The
// old lines are dropped first: when no frame qualifies, the next cycle runs without camera lines
// instead of with outdated ones.
bool LaneMatchingController::setCameraLaneData(const CameraInputData& frames, uint32_t now)
{
    m_cameraLines.clear();
    if (frames.fill == 0) {
        return false;
    }
    // The ring's newest frame lies before its write position; the walk goes back to its oldest
    // frame and ends on the entry before it, after 15 entries at the most.
    uint64_t index = (frames.writeIndex % kRingEntries + kRingEntries - 1) % kRingEntries;
    // Adding the ring size before subtracting 1 keeps the unsigned value from wrapping below zero;
    // an oldest index of 0 gives the ring's last entry.
    const uint64_t stop = (frames.oldestIndex % kRingEntries + kRingEntries - 1) % kRingEntries;
    for (uint64_t examined = 0; examined < kRingEntries; ++examined) {
        const CameraInputData::CameraData& frame = frames.entry(index);
        // The 32-bit unsigned difference stays right when the clock wraps: now 20 and a frame time
        // of 4294967286 give an age of 30. A frame stamped later than now gets a huge age and is
        // passed over. An age of exactly 100 is still accepted.
        if (static_cast<uint32_t>(now - frame.timeStamp) <= kMaxFrameAge) {
            CameraLaneLines lines;
            lines.reserve(frame.lanes.size());
            for (const CameraInputData::CameraLane& lane : frame.lanes) {
                lines.push_back(toCameraLaneLine(lane));
            }
            m_cameraLines.push_back(std::move(lines));
            return true;
        }
        index = index == 0 ? kRingEntries - 1 : index - 1;
        if (index == stop) {
            break;
        }
    }
    return false;
}

// Returns the same default result on every path, so callers learn the outcome from the published
// candidates, lane result and details. Camera lines have to be set before the call to count in
// this cycle.
interface::SdkResult LaneMatchingController::runLaneMatching(const std::vector<PositionCandidate>& candidates,
                                                             const EnhancedPosition* position, uint8_t index)
{
    try {
        m_candidates = candidates;
        // Without a new position the one from an earlier call stays in use.
        if (position != nullptr) {
            m_enhanced = *position;
        }
        // Guards the element accesses here and in publishResult. Nothing is published on this
        // path, so the getters keep showing the previous cycle.
        if (m_candidates.empty() || index >= m_candidates.size()) {
            return {};
        }
        const PositionCandidate& candidate = m_candidates[index];
        ZEL_LOG(cycleLogger(), LogLevel::Info, kTxtTimeStamp << static_cast<uint32_t>(candidate.timeStamp) << '\n');
        if (candidate.positionValid == 0) {
            m_publishedResult = withState(FAILED_NO_POSITION_INFO);
            publishResult(index);
            return {};
        }

        int outcome = 2;
        if (!guarded(kStepPositionCalculator, [&] { outcome = startPositionCalculator(candidate.timeStamp); })) {
            ZEL_LOG(cycleLogger(), LogLevel::Info, kTxtNoPosition << '\n');
            return {};
        }
        // Outcome 1 has left a no-position result in the frame, which is passed on to the
        // candidate; outcome 2 has produced nothing to publish. Neither goes on to matching.
        if (outcome != 0) {
            if (outcome == 1) {
                publishResult(index);
            }
            ZEL_LOG(cycleLogger(), LogLevel::Info, kTxtNoPosition << '\n');
            return {};
        }

        (void)guarded(kStepBvLineTransformer, [&] { startBVLineTransformer(); });
        // The frame's details are replaced only when the calculation returns. Without this flag, a
        // step that threw would let the matching below run on the crossings of the previous cycle.
        const bool calculated = guarded(kStepLaneMatchCalculation, [&] { startLaneMatchCalculation(); });
        const int32_t status = m_frame->details.status;
        if (status == LaneMatchDetails::kNoMapCrossing) {
            noMapCycle(m_candidates[index]);
        } else if (calculated && status == LaneMatchDetails::kCameraLinesNotUsable) {
            (void)guarded(kStepMapOnlyMatch, [&] { startMapOnlyMatchCalculator(); });
        } else if (calculated && status == LaneMatchDetails::kCameraLinesUsable) {
            (void)guarded(kStepFindAndEvaluate, [&] { findAndEvaluatePCPs(); });
        }
        // Also runs after a failed matching step. If the map-only match threw, the result is still
        // the one startPositionCalculator put into the frame.
        publishCycle(index);
    } catch (const std::exception& e) {
        logCaught(kStepRun, e);
    }
    return {};
}

// Feeds the position sources, all stamped with the candidate's time, into the position input and
// takes the calculated position from it. The result it leaves in the frame is the starting point
// that the later steps refine or replace.
int LaneMatchingController::startPositionCalculator(uint64_t timeStamp)
{
    const auto t = static_cast<int64_t>(timeStamp);
    core::position_input::SourcePosition dr;
    core::position_input::PositionInput& input = m_position.input;
    if (m_enhanced.drPositionValid != 0) {
        dr = sample(m_enhanced.drPosition, m_enhanced.drHeading, m_enhanced.drSpeed, t);
    }
    if (m_enhanced.gnssPositionValid != 0) {
        const core::position_input::SourcePosition gnss =
            sample(m_enhanced.gnssPosition, m_enhanced.gnssHeading, m_enhanced.gnssSpeed, t);
        input.setSource1Position(gnss);
        input.addSource3Position(dr);
        // The GNSS sample is set in either case, but is added as a source 1 position only when
        // that source is the primary one.
        if (m_position.params.primarySource == 1) {
            input.addSource1Position(gnss);
        }
    } else {
        input.addSource3Position(dr);
    }
    const PredictedPosition* calculated = input.takeNewPosition();
    if (calculated == nullptr) {
        return 2;
    }
    m_frame->position = *calculated;
    // The position is already in the frame at this point, so publishResult stamps the candidate
    // with its time even when the heading is not a number.
    if (std::isnan(calculated->heading)) {
        m_frame->result = withState(FAILED_NO_POSITION_INFO);
        return 1;
    }
    // CoreFunction copies this result into the details before matching. That copy later tells
    // publishResult which segment was matched before.
    m_frame->result = input.hasRecentLaneMatchPosition(calculated->timestamp)
                          ? input.getRecentLaneMatchResult(calculated->timestamp)
                          : initialLaneMatchResult();
    return 0;
}

void LaneMatchingController::startBVLineTransformer() { m_transformer.transform(*m_frame, m_cameraLines); }

void LaneMatchingController::startLaneMatchCalculation() { m_frame->details = m_core->calculate(*m_frame); }

void LaneMatchingController::startMapOnlyMatchCalculator() { m_frame->result = m_mapOnly->match(m_frame->details); }

void LaneMatchingController::findAndEvaluatePCPs() { m_evaluation.findAndEvaluatePCPs(*m_frame); }

// Publishes a position without a lane and now and then has the segment set maintained. The result
// is built afresh, so only the state and the coordinates are filled in.
void LaneMatchingController::noMapCycle(const PositionCandidate& candidate)
{
    LaneMatchResult result = initialLaneMatchResult();
    const std::vector<core::dlm::Segment*> segments = m_provider->getSegments();
    if (!segments.empty()) {
        ++m_noMapCount;
    }
    double longitude = m_frame->position.longitude;
    double latitude = m_frame->position.latitude;
    // The predicted position is used as long as there are segments or a recent match; otherwise
    // the candidate's own coordinates are reported.
    if (!isMatchState(m_frame->result.state) && segments.empty()) {
        longitude = candidate.position.getLongitudeInDegrees();
        latitude = candidate.position.getLatitudeInDegrees();
    }
    if (m_frame->details.mapCount == 0) {
        for (core::dlm::Segment* segment : m_segments) {
            // No segment was crossed, so none may remain current; laneDataOf marks the matched
            // segment current again once there is a match.
            if (segment->state == core::dlm::Segment::kCurrent) {
                segment->state = core::dlm::Segment::kAhead;
            }
        }
    }
    // The test is strictly greater, so with a limit of 4 the upkeep comes on the fifth counted
    // cycle. Cycles with a match do not reset the count, so the five need not follow each other
    // directly.
    if (m_noMapCount > kNoMapCyclesBeforeUpkeep) {
        if (core::dlm::SegmentConverter::maintainSegments(m_segments, {},
                                                          static_cast<uint32_t>(candidate.timeStamp))) {
            handOverSegments();
            m_refresh = 1;
        }
        m_noMapCount = 0;
    }
    result.state = FAILED_NO_MAP;
    result.vehiclePosition.longitude = longitude;
    result.vehiclePosition.latitude = latitude;
    m_frame->result = result;
}

// Copies the frame's result and details into separate published objects, so the references given
// out by the getters do not change while the next cycle is working on the frame. Logging comes
// last because it needs the lane data set by publishResult.
void LaneMatchingController::publishCycle(uint8_t index)
{
    if (isMatchState(m_frame->result.state)) {
        m_siteTracker->update(m_frame->result, m_frame->details);
    }
    m_publishedResult = m_frame->result;
    *m_publishedDetails = m_frame->details;
    publishResult(index);
    logCycle();
}

void LaneMatchingController::publishResult(uint8_t index)
{
    m_position.input.setLaneMatchResult(m_frame->result);
    // The segment id in the details comes from the result before matching, the one in the frame's
    // result from after it; the difference shows a change of segment.
    m_laneData = laneDataOf(m_frame->result, m_frame->details.result.laneInfo.segmentId, *m_provider, m_refresh);
    PositionCandidate& selected = m_candidates[index];
    selected.laneData = m_laneData;
    selected.timeStamp = static_cast<uint32_t>(m_frame->position.timestamp);
    // The whole list is published, with only the selected candidate changed.
    m_published.candidates = m_candidates;
}

uint8_t LaneMatchingController::transformSegmentsToLMStructure(const std::vector<LMSegment>& pool, uint32_t flags,
                                                               uint32_t timeStamp)
{
    (void)guarded(kStepTransform, [&] {
        m_transformResult = m_converter.transformSegments(pool, m_segments, flags, timeStamp);
    });
    // Kept in a local because the member is reset below. Since every non-zero value is reset that
    // way, a conversion that threw yields 0 here and leaves the provider and the refresh request
    // as they were.
    const uint8_t converted = m_transformResult;
    if (converted != 0) {
        handOverSegments();
        m_transformResult = 0;
        m_refresh = 0;
    }
    return converted;
}

// The count is limited to the range from 0 to the array size before it is used as an iterator
// offset; a count of -1 gives an empty list.
std::vector<BvLine> LaneMatchingController::getBvLines() const
{
    const auto count = static_cast<std::size_t>(std::max<int32_t>(0, m_frame->lineCount));
    return std::vector<BvLine>(m_frame->lines.begin(),
                               m_frame->lines.begin() + static_cast<std::ptrdiff_t>(std::min(count, LaneMatchFrame::kLines)));
}

// The marking type comes from the second code and the colour from the first. The narrowing of the
// lateral offset restores its sign: 65516 becomes -20.
CameraLaneLine toCameraLaneLine(const CameraInputData::CameraLane& lane)
{
    CameraLaneLine line;
    line.markingType = lane.code2;
    line.colour = lane.code1;
    line.curvature = static_cast<int32_t>(lane.value4);
    line.curvatureRate = static_cast<int32_t>(lane.value5);
    line.quality = lane.value2;
    line.lineId = lane.value6;
    line.reserved1 = lane.value3;
    line.lateralOffset = static_cast<int16_t>(lane.value1);
    line.reserved2 = static_cast<int32_t>(lane.value7);
    return line;
}

}  // namespace zel::nav::sdk::positioning::lanematching
