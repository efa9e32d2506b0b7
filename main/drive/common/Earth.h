// The constants of the drive tools' local metric frame.
#pragma once

namespace pos::drive {

inline constexpr double kPi = 3.14159265358979323846;
/// Metres per degree of latitude (and of longitude at the equator).
inline constexpr double kMetresPerDegree = 111319.49;

}  // namespace pos::drive
