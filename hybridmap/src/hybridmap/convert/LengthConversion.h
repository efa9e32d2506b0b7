// The range-checked lengths and positions of the link conversion, computed in single precision.
#pragma once

#include "zel/common/units/Distance.h"

namespace hybridmap {

/// A length in metres times 100, truncated; beyond ±20,000,000 m throws `CommonUnitRangeError`
/// with the bounds and the value in the floating form and the unit "m".
zel::common::units::Distance lengthInCentimetres(float metres);
/// A position in centimetres, truncated; beyond the Distance range throws `CommonUnitRangeError`
/// with the bounds and the value as integers and the unit "cm".
zel::common::units::Distance positionInCentimetres(float centimetres);

}  // namespace hybridmap
