#include "hybridmap/match/Trace.h"

#include <cmath>

namespace hybridmap::match {

namespace {

constexpr double kEarthRadiusM = 6371008.8;
constexpr double kPi = 3.14159265358979323846;

double radians(double degrees) { return degrees * kPi / 180.0; }

/// Speed and heading of the move from `a` to `b`; false when no time passes between them.
bool motionBetween(const TraceFix& a, const TraceFix& b, double& speedMps, double& headingDeg)
{
    const double dt = b.timestampS - a.timestampS;
    if (!(dt > 0)) {
        return false;
    }
    const double east = radians(b.lonDeg - a.lonDeg) * kEarthRadiusM * std::cos(radians((a.latDeg + b.latDeg) / 2));
    const double north = radians(b.latDeg - a.latDeg) * kEarthRadiusM;
    speedMps = std::hypot(east, north) / dt;
    headingDeg = std::fmod(std::atan2(east, north) * 180.0 / kPi + 360.0, 360.0);
    return true;
}

}  // namespace

std::vector<DriveRange> drivesOf(const std::vector<TraceFix>& fixes)
{
    std::vector<DriveRange> drives;
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        if (i == 0 || fixes[i].drive != fixes[i - 1].drive) {
            drives.push_back({i, i + 1});
        } else {
            drives.back().end = i + 1;
        }
    }
    return drives;
}

bool deriveMotion(std::vector<TraceFix>& fixes)
{
    bool derived = false;
    for (const DriveRange& drive : drivesOf(fixes)) {
        double lastHeading = 0;
        for (std::size_t i = drive.begin; i < drive.end; ++i) {
            TraceFix& fix = fixes[i];
            if (fix.speedMps >= 0 && fix.headingDeg >= 0) {
                lastHeading = fix.headingDeg;
                continue;
            }
            derived = true;
            double speed = 0;
            double heading = lastHeading;
            const bool moved = i > drive.begin ? motionBetween(fixes[i - 1], fix, speed, heading)
                                               : i + 1 < drive.end && motionBetween(fix, fixes[i + 1], speed, heading);
            if (!moved || speed == 0) {
                speed = 0;
                heading = lastHeading;
            }
            if (fix.speedMps < 0) {
                fix.speedMps = speed;
            }
            if (fix.headingDeg < 0) {
                fix.headingDeg = heading;
            }
            lastHeading = fix.headingDeg;
        }
    }
    return derived;
}

}  // namespace hybridmap::match
