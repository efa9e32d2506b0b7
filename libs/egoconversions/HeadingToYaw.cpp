#include "egoconversions/HeadingToYaw.h"

namespace {
constexpr double kPi = 3.141592653589793;
}

double convertHeadingToYaw(double headingDeg)
{
    double y = 360.0 - headingDeg - 270.0;
    if (y < 0.0) {
        y += 360.0;
    }
    return y * kPi / 180.0;
}
