// The lanes of the bundled drive's network: every link's lanes each way beside its shape, the
// lane layer that describes them, the lane the vehicle is in and the lane lines a camera at the
// vehicle sees. The vehicle drives on the links' shapes; on one stretch of link 2 the lanes move
// over by one lane width, which takes the vehicle from the right-hand lane into the next one.
#pragma once

#include "xog/services/lvm2/datatypes/LayerElements.h"

#include <array>
#include <cstdint>
#include <optional>

namespace pos::drive {

/// The kinds of lane line of the drive's roads, as the map's lane layer and the camera name them.
enum class LaneLineKind {
    Edge,     ///< solid, at the right-hand edge of each direction
    Divider,  ///< dashed, between two lanes of one direction
    Centre,   ///< between the two directions
};

/// The camera's line class of a kind of line (the lane-marking service's `category3`).
std::uint32_t cameraLineClass(LaneLineKind kind);

/// One lane line beside the vehicle.
struct LaneLineInView {
    double leftMetres;  ///< lateral distance from the vehicle, positive to its left
    LaneLineKind kind;
};

inline constexpr double kLaneWidthMetres = 3.5;
/// The link with the lane change and where on it the lanes move over (m from its start).
inline constexpr int kLaneChangeLink = 2;
inline constexpr double kLaneChangeStartMetres = 120.0;
inline constexpr double kLaneChangeEndMetres = 180.0;

/// The lateral offset (m, to the right of the link's digitisation) of the centre of the
/// right-hand lane of the direction along the digitisation, at `alongMetres` from the link's start.
double laneShiftAt(int link, double alongMetres);

/// The lane of the vehicle's direction (0 at the right-hand edge) at a position (degrees) on
/// `link` driven along (`along` true) or against its digitisation.
int laneAt(int link, bool along, double latitude, double longitude);

/// The camera's four line slots: the left and right lines of the vehicle's lane, then the next
/// line on each side; a slot without a line in view is empty.
using LinesInView = std::array<std::optional<LaneLineInView>, 4>;
inline constexpr std::size_t kEgoLeft = 0;
inline constexpr std::size_t kEgoRight = 1;
inline constexpr std::size_t kNextLeft = 2;
inline constexpr std::size_t kNextRight = 3;

/// The lane lines beside a vehicle at a position on `link` driven along or against its
/// digitisation.
LinesInView linesInView(int link, bool along, double latitude, double longitude);

/// The network's lanes as a lane layer (reference base 0): one link group per link and direction
/// of travel, its lanes from the right-hand edge, each between its right and left boundaries.
xog::services::lvm2::datatypes::DT_laneLayer_struct driveLaneLayer();

}  // namespace pos::drive
