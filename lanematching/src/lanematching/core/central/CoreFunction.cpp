// The calculation step: ortho line, camera and map crossings, and the cycle's status.
#include "lanematching/core/central/CoreFunction.h"

#include <cmath>

namespace zel::nav::sdk::positioning::lanematching::core::central {

namespace {

/// Camera crossings this far apart (metres) make the camera lines usable.
constexpr double kSpread = 1.0;

}  // namespace

// The buffer distance and the largest angle are fixed in the map-crossing factory here, while the
// ortho line is built from the copied parameters in each cycle.
CoreFunction::CoreFunction(const CoreFunctionParams& params, const dlm::IDataProvider& provider)
    : m_params(params),
      m_bvLines(std::make_unique<ortho_intersection::BvLineCalculator>()),
      m_mapCrossings(std::make_unique<ortho_intersection::MapIntersectionInfoFactory>(
          provider, params.bufferDistance, params.maxAngle))
{
}

// The map test comes first, so a cycle without map crossings gets that status even if its camera
// lines are far enough apart. The controller picks the matching step by this status.
LaneMatchDetails CoreFunction::calculate(const LaneMatchFrame& frame)
{
    LaneMatchDetails details = initDetails(frame.result, frame.position);
    fillDetails(frame, details);
    if (details.mapCount == 0) {
        details.status = LaneMatchDetails::kNoMapCrossing;
    } else {
        details.status = hasSpreadCameraLines(details) ? LaneMatchDetails::kCameraLinesUsable
                                                       : LaneMatchDetails::kCameraLinesNotUsable;
    }
    return details;
}

// Compares every pair, since the crossings need not be sorted. Offsets -0.3, 0.4 and 0.8 pass
// because the outer two are 1.1 m apart; fewer than two crossings never pass.
bool CoreFunction::hasSpreadCameraLines(const LaneMatchDetails& details) const
{
    const uint32_t count = details.bvCount;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t j = i + 1; j < count; ++j) {
            if (std::fabs(details.bvCrossings[i].lateralOffset - details.bvCrossings[j].lateralOffset) >= kSpread) {
                return true;
            }
        }
    }
    return false;
}

// Keeps the result as it was before matching. The status set here is only a preset, which
// calculate overwrites.
LaneMatchDetails CoreFunction::initDetails(const LaneMatchResult& result, const PredictedPosition& position) const
{
    LaneMatchDetails details;
    details.result = result;
    details.position = position;
    details.status = LaneMatchDetails::kCameraLinesUsable;
    return details;
}

void CoreFunction::fillDetails(const LaneMatchFrame& frame, LaneMatchDetails& details)
{
    // Has to come first, as both crossing calculations below work on this ortho line.
    const ortho_intersection::OrthoLineWrapper wrapper =
        ortho_intersection::orthoLineForPosition(m_params, frame.position, details.orthoLine);
    m_bvLines->calculate(frame, details, wrapper);
    m_mapCrossings->calculate(details, wrapper, frame);
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::central
