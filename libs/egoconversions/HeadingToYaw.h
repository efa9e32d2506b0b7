// A heading in degrees clockwise from north as the yaw of the pose-graph record.
#pragma once

namespace pos::egoconversions {

/// Radians counter-clockwise from east; a heading in [0, 360) gives a yaw in [0, 2pi).
double convertHeadingToYaw(double headingDeg);

}  // namespace pos::egoconversions
