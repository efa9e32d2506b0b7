/*
 * Mirrors and rotates the angle in degrees, then scales it to radians.
 */
#include "egoconversions/HeadingToYaw.h"

#include "geo/GeoConstants.h"

namespace pos::egoconversions {

double convertHeadingToYaw(double headingDeg)
{
    // Amounts to 90 - heading: 350 gives -260, which one added turn brings to 100 degrees.
    double y = 360.0 - headingDeg - 270.0;
    if (y < 0.0) {
        y += 360.0;
    }
    return y * pos::geo::kPi / 180.0;
}

}  // namespace pos::egoconversions
