// The constants of the drive tools' local metric frame.
#pragma once

#include "geo/GeoConstants.h"

namespace pos::drive {

using pos::geo::kPi;
/// Metres per degree of latitude (and of longitude at the equator) of the drive's flat-earth frame,
/// the scale of the test drive it is made from.
inline constexpr double kMetresPerDegree = pos::geo::kMetresPerDegreeToTheCentimetre;

}  // namespace pos::drive
