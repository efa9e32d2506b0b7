#include "hybridmap/match/LinkOffset.h"

#include "hybridmap/match/Degrees.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hybridmap::match {

double offsetOnLink(const osm::NetworkLink& link, double lonDeg, double latDeg)
{
    // A plane around the position: metres east and north, good for the few hundred metres a
    // link spans.
    const double east = metresPerDegreeEast(latDeg);
    const auto local = [&](const std::pair<double, double>& p) {
        return std::make_pair((p.first - lonDeg) * east, (p.second - latDeg) * kMetresPerDegreeOnTheMeanSphere);
    };
    double best = std::numeric_limits<double>::max();
    double offset = 0;
    double along = 0;
    for (std::size_t i = 1; i < link.points.size(); ++i) {
        const auto a = local(link.points[i - 1]);
        const auto b = local(link.points[i]);
        const double dx = b.first - a.first;
        const double dy = b.second - a.second;
        const double length = std::hypot(dx, dy);
        const double t = length > 0 ? std::clamp(-(a.first * dx + a.second * dy) / (length * length), 0.0, 1.0) : 0.0;
        const double distance = std::hypot(a.first + t * dx, a.second + t * dy);
        if (distance < best) {
            best = distance;
            offset = along + t * length;
        }
        along += length;
    }
    return offset;
}

}  // namespace hybridmap::match
