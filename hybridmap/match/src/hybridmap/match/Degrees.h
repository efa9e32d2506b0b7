// Degrees of the earth's coordinates in radians and in metres on the mean sphere.
#pragma once

namespace hybridmap::match {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
/// Metres of a degree of latitude (a degree of longitude at the equator), mean earth radius.
constexpr double kMetresPerDegree = 6371008.8 * kRadiansPerDegree;

}  // namespace hybridmap::match
