// The plain records one HD lane-matching cycle passes between its steps: positions, crossings
// with the cross-section, possible car positions, the result and the two work records.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "lanematching/CoordinateBuffer.h"
#include "lanematching/core/dlm/LaneInfo.h"
#include "zel/common/units/Angle.h"
#include "zel/common/units/Distance.h"
#include "zel/common/units/Speed.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

namespace zel::nav::sdk::positioning::lanematching {

/// The first field of a LaneMatchResult.
enum LaneMatchState : int32_t {
    FAILED_NO_POSITION_INFO = 3,
    FAILED_NO_MAP = 4,
    NO_MATCH_BAD_FIT = 5,
    NO_MATCH_POOR_PROB = 6,
    MAP_ONLY_MATCH = 7,
    FULL_MATCH = 8,
    CONSTRUCTION_SITE = 9,
};

bool isMatchState(int32_t state);
bool hasPositionState(int32_t state);
bool isFailedOrPoorState(int32_t state);
bool isKnownState(int32_t state);
/// The state's name for log texts; "invalid" for any other value.
const char* stateName(int32_t state);

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kSignallingNaN = std::numeric_limits<double>::signaling_NaN();

/// The fused position of one map-matching step.
struct EnhancedPosition {
    zel::common::units::Angle drHeading;  ///< micro-degrees
    zel::common::units::Speed drSpeed;
    zel::nav::middleware::interface::types::GeoPosition drPosition;
    uint64_t timeStamp = 0;
    zel::nav::middleware::interface::types::GeoPosition gnssPosition;
    uint8_t gnssPositionValid = 0;
    zel::common::units::Angle gnssHeading;  ///< micro-degrees
    uint8_t drPositionValid = 0;
    zel::common::units::Distance distance;
    zel::common::units::Speed gnssSpeed;
};

/// The position of one cycle.
struct PredictedPosition {
    int64_t timestamp = 0;
    double heading = kNaN;  ///< compass degrees; NaN: no position
    double longitude = kNaN;
    double latitude = kNaN;
    double movementBearing = kSignallingNaN;
    double movementDistance = kSignallingNaN;
};

struct LaneMatchResult {
    int32_t state = 0;
    double probability = kSignallingNaN;
    int16_t index = -1;
    double laneLongitude = kNaN;
    double laneLatitude = kNaN;
    core::dlm::LaneInfo laneInfo;
    double lateralPosition = 0.0;
    PredictedPosition vehiclePosition{0, 0.0, kNaN, kNaN, 0.0, 0.0};
};

/// The result every lane-matching cycle starts from.
const LaneMatchResult& initialLaneMatchResult();
/// The lane part of a result without a lane: index -1, coordinates NaN, the rest 0.
void clearLanePart(LaneMatchResult& result);

/// The cross-section of a cycle.
struct OrthoLine {
    double leftLongitude = 0.0;
    double leftLatitude = 0.0;
    double rightLongitude = 0.0;
    double rightLatitude = 0.0;
    double length = 0.0;   ///< metres
    double offset = 0.0;   ///< metres ahead of the vehicle
    double heading = 0.0;  ///< degrees
};

/// A camera line in map coordinates; the point list is what the line-string builder takes.
struct BvLine : CoordinateBuffer {
    static constexpr int32_t kEmptyMarkingType = 10;
    static constexpr int32_t kEmptyColour = 5;

    int32_t markingType = kEmptyMarkingType;
    int32_t colour = kEmptyColour;
    double quality = 0.0;
};

/// The crossing of a camera line with the ortho line.
struct BvLineIntersection {
    double lateralOffset = 0.0;  ///< metres from the centre, negative left
    double squaredOffset = 0.0;
    int32_t markingType = 0;
    int32_t colour = 0;
    double quality = 0.0;
    double lineHeading = 0.0;  ///< compass degrees
};

/// The crossing of a map lane centre line (kind 1) or lane boundary (kind 2) with the ortho line.
struct MapIntersectionInfo {
    static constexpr int32_t kCentreLine = 1;
    static constexpr int32_t kBoundary = 2;

    int32_t kind = 0;
    double lateralOffset = 0.0;
    double lineHeading = 0.0;
    double longitude = 0.0;
    double latitude = 0.0;
    core::dlm::LaneInfo laneInfo;
    int32_t boundaryType = 0;
};

/// One hypothesis of where the car is across the road.
struct PossibleCarPosition {
    int16_t index = -1;
    double score = 0.0;
    double longitude = 0.0;
    double latitude = 0.0;
    double lateralPosition = 0.0;
    core::dlm::LaneInfo laneInfo;
};

/// The working record of one lane-matching cycle.
struct LaneMatchDetails {
    static constexpr std::size_t kMapCrossings = 64;
    static constexpr std::size_t kBvCrossings = 64;
    static constexpr std::size_t kPossibleCarPositions = 32;

    static constexpr int32_t kCameraLinesUsable = 1;
    static constexpr int32_t kCameraLinesNotUsable = 2;
    static constexpr int32_t kNoMapCrossing = 4;

    LaneMatchResult result = initialLaneMatchResult();
    PredictedPosition position;
    OrthoLine orthoLine;
    uint32_t mapCount = 0;
    std::array<MapIntersectionInfo, kMapCrossings> mapCrossings{};
    uint32_t bvCount = 0;
    std::array<BvLineIntersection, kBvCrossings> bvCrossings{};
    uint32_t pcpCount = 0;
    std::array<PossibleCarPosition, kPossibleCarPositions> pcps{};
    int32_t status = 0;
};

/// The controller's work record of a cycle.
struct LaneMatchFrame {
    static constexpr std::size_t kLines = 53;
    static constexpr int32_t kUnknownDirection = 2;

    int32_t lineCount = 0;
    std::array<BvLine, kLines> lines{};
    PredictedPosition position{0, kNaN, 0.0, 0.0, kSignallingNaN, kSignallingNaN};
    LaneMatchResult result = initialLaneMatchResult();
    LaneMatchDetails details;
    int32_t candidateDirection = kUnknownDirection;
};

}  // namespace zel::nav::sdk::positioning::lanematching
