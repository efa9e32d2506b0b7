#include "hybridmap/match/RoadPath.h"

#include "hybridmap/match/Degrees.h"
#include "hybridmap/match/Trace.h"
#include "hybridmap/match/TrackSmoother.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace hybridmap::match {

namespace {

constexpr double kUnlikely = -std::numeric_limits<double>::infinity();
/// The spread of the vehicle's place across its road about the way's line (metres), added to the
/// scatter of a fix's distance from the link.
constexpr double kAcrossRoadM = 2.5;

std::uint32_t directedOf(std::uint32_t link, bool against)
{
    return link * 2 + (against ? 1 : 0);
}

std::uint32_t linkOf(std::uint32_t directed)
{
    return directed / 2;
}

bool againstOf(std::uint32_t directed)
{
    return (directed & 1U) != 0;
}

bool allows(osm::LinkDirection direction, bool against)
{
    return direction == osm::LinkDirection::Both ||
           direction == (against ? osm::LinkDirection::Against : osm::LinkDirection::Along);
}

LonLat placeOf(const PathFix& fix)
{
    return {fix.lonDeg, fix.latDeg};
}

}  // namespace

/// A link direction near a fix: how far along it (metres from where it starts in that direction),
/// how far from the fix, and its direction there.
struct RoadPath::Candidate {
    std::uint32_t directed = 0;
    double offsetM = 0;
    double distanceM = 0;
    double headingDeg = 0;
};

RoadPath::RoadPath(const RoadDirections& roads) : m_roads(roads)
{
    const osm::RoadNetwork& network = roads.network();
    m_firstPoint.reserve(network.links.size() + 1);
    for (std::uint32_t l = 0; l < network.links.size(); ++l) {
        const osm::NetworkLink& link = network.links[l];
        m_firstPoint.push_back(static_cast<std::uint32_t>(m_alongM.size()));
        m_alongM.push_back(0);
        for (std::size_t p = 1; p < link.points.size(); ++p) {
            m_alongM.push_back(m_alongM.back() + metresBetween(link.points[p - 1], link.points[p]));
        }
        if (allows(link.direction, false)) {
            m_leaving.emplace_back(link.sourceNode, directedOf(l, false));
        }
        if (allows(link.direction, true)) {
            m_leaving.emplace_back(link.targetNode, directedOf(l, true));
        }
    }
    m_firstPoint.push_back(static_cast<std::uint32_t>(m_alongM.size()));
    std::sort(m_leaving.begin(), m_leaving.end());
}

RoadPath::Along RoadPath::alongOf(std::uint32_t link) const
{
    return {m_alongM.data() + m_firstPoint[link], m_firstPoint[link + 1] - m_firstPoint[link]};
}

double RoadPath::lengthOf(std::uint32_t directed) const
{
    return alongOf(linkOf(directed)).back();
}

/// A polyline and the distance along it to each of its points.
class RoadPath::Line {
public:
    void add(const LonLat& point)
    {
        if (!m_points.empty()) {
            const double step = metresBetween(m_points.back(), point);
            if (!(step > 0)) {
                return;
            }
            m_arcs.push_back(m_arcs.back() + step);
        } else {
            m_arcs.push_back(0);
        }
        m_points.push_back(point);
    }

    double length() const { return m_arcs.empty() ? 0 : m_arcs.back(); }

    /// The point `arcM` metres along the line (kept within it); none for a line of one point.
    std::optional<LonLat> pointAt(double arcM) const
    {
        if (m_points.size() < 2) {
            return std::nullopt;
        }
        const auto upper = std::upper_bound(m_arcs.begin() + 1, m_arcs.end() - 1, arcM);
        const auto k = static_cast<std::size_t>(upper - m_arcs.begin());
        const double piece = m_arcs[k] - m_arcs[k - 1];
        const double t = piece > 0 ? std::clamp((arcM - m_arcs[k - 1]) / piece, 0.0, 1.0) : 0.0;
        return LonLat{m_points[k - 1].first + t * (m_points[k].first - m_points[k - 1].first),
                      m_points[k - 1].second + t * (m_points[k].second - m_points[k - 1].second)};
    }

    /// The direction of the piece `arcM` metres along the line; none for a line of one point.
    std::optional<double> headingAt(double arcM) const
    {
        if (m_points.size() < 2) {
            return std::nullopt;
        }
        const auto upper = std::upper_bound(m_arcs.begin() + 1, m_arcs.end() - 1, arcM);
        const auto k = static_cast<std::size_t>(upper - m_arcs.begin());
        return headingFromTo(m_points[k - 1], m_points[k]);
    }

private:
    std::vector<LonLat> m_points;
    std::vector<double> m_arcs;
};

LonLat RoadPath::pointAt(std::uint32_t directed, double offsetM) const
{
    const osm::NetworkLink& link = m_roads.network().links[linkOf(directed)];
    const Along along = alongOf(linkOf(directed));
    const double at = std::clamp(againstOf(directed) ? along.back() - offsetM : offsetM, 0.0, along.back());
    const auto upper = std::upper_bound(along.at + 1, along.at + along.size - 1, at);
    const auto k = static_cast<std::size_t>(upper - along.at);
    const double piece = along[k] - along[k - 1];
    const double t = piece > 0 ? (at - along[k - 1]) / piece : 0.0;
    const auto [lon0, lat0] = link.points[k - 1];
    const auto [lon1, lat1] = link.points[k];
    return {lon0 + t * (lon1 - lon0), lat0 + t * (lat1 - lat0)};
}

void RoadPath::follow(Line& line, std::uint32_t directed, double fromM, double toM) const
{
    const osm::NetworkLink& link = m_roads.network().links[linkOf(directed)];
    const Along along = alongOf(linkOf(directed));
    const std::size_t n = along.size;
    for (std::size_t k = 0; k < n; ++k) {
        // The link's points in the direction of travel, at their offsets in that direction.
        const std::size_t p = againstOf(directed) ? n - 1 - k : k;
        const double offset = againstOf(directed) ? along.back() - along[p] : along[p];
        if (offset > fromM && offset < toM) {
            line.add(link.points[p]);
        }
    }
    line.add(pointAt(directed, toM));
}

std::vector<RoadPath::Candidate> RoadPath::candidatesOf(const PathFix& fix, double scatterM) const
{
    const osm::RoadNetwork& network = m_roads.network();
    const double reach = std::min(kPathReachScatters * scatterM + kRoadHalfWidthM, kMostReachM);
    std::vector<Candidate> candidates;
    for (const LinkNear& near : m_roads.linksNear(fix.lonDeg, fix.latDeg, reach)) {
        const osm::NetworkLink& link = network.links[near.link];
        const double heading = near.alongDeg;
        const Along along = alongOf(near.link);
        const double offset = along[near.point - 1] + near.fraction * (along[near.point] - along[near.point - 1]);
        for (const bool against : {false, true}) {
            if (allows(link.direction, against)) {
                candidates.push_back({directedOf(near.link, against), against ? along.back() - offset : offset,
                                      near.distanceM, against ? oppositeOf(heading) : heading});
            }
        }
    }
    if (candidates.size() > kPathCandidates) {
        std::nth_element(candidates.begin(), candidates.begin() + kPathCandidates, candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.distanceM < b.distanceM; });
        candidates.resize(kPathCandidates);
    }
    return candidates;
}

void RoadPath::routesFrom(std::uint32_t from, double boundM, Reach& reach) const
{
    const osm::RoadNetwork& network = m_roads.network();
    const auto endOf = [&](std::uint32_t directed) {
        const osm::NetworkLink& link = network.links[linkOf(directed)];
        return againstOf(directed) ? link.sourceNode : link.targetNode;
    };
    struct Entry {
        double distanceM;
        std::uint32_t directed;
        std::uint32_t via;
        bool operator>(const Entry& other) const { return distanceM > other.distanceM; }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    // The links that leave the end of `directed`: back along the same link only at a dead end.
    const auto next = [&](std::uint32_t directed, double distance) {
        if (distance > boundM) {
            return;
        }
        const std::int64_t node = endOf(directed);
        const auto first = std::lower_bound(m_leaving.begin(), m_leaving.end(), std::make_pair(node, std::uint32_t{0}));
        const auto last = std::find_if(first, m_leaving.end(), [&](const auto& l) { return l.first != node; });
        const bool deadEnd =
            std::all_of(first, last, [&](const auto& l) { return linkOf(l.second) == linkOf(directed); });
        for (auto it = first; it != last; ++it) {
            if (linkOf(it->second) != linkOf(directed) || deadEnd) {
                open.push({distance, it->second, directed});
            }
        }
    };
    reach.clear();
    next(from, 0.0);
    while (!open.empty()) {
        const Entry entry = open.top();
        open.pop();
        if (entry.directed == from || !reach.emplace(entry.directed, Reached{entry.distanceM, entry.via}).second) {
            continue;
        }
        next(entry.directed, entry.distanceM + lengthOf(entry.directed));
    }
}

std::vector<std::optional<PathPoint>> RoadPath::points(const std::vector<PathFix>& all, double scatterM) const
{
    std::vector<std::optional<PathPoint>> result(all.size());
    if (!(scatterM > 0)) {
        return result;
    }
    // The way is found through fixes `kPathStepS` apart at least (and the last): closer ones move
    // less than their scatter, and the steps between them would tell nothing of the route.
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].timeOnly) {
            continue;
        }
        if (used.empty() || all[i].timestampS - all[used.back()].timestampS >= kPathStepS || i + 1 == all.size()) {
            used.push_back(i);
        }
    }
    std::vector<PathFix> fixes;
    fixes.reserve(used.size());
    for (const std::size_t i : used) {
        fixes.push_back(all[i]);
    }
    const double emissionScatter = std::hypot(scatterM, kAcrossRoadM);
    // How far a route from fix i - 1 to fix i may run: beyond twice the straight line and the
    // scatter by a slack, and no farther than a vehicle gets in the time between.
    // The distance a step is expected to cover: the straight line between its fixes, or the
    // distance their speeds cover where both have one.
    const auto expectedOf = [&](std::size_t i) {
        const double dt = fixes[i].timestampS - fixes[i - 1].timestampS;
        if (fixes[i - 1].speedMps >= 0 && fixes[i].speedMps >= 0) {
            return 0.5 * (fixes[i - 1].speedMps + fixes[i].speedMps) * dt;
        }
        return metresBetween(placeOf(fixes[i - 1]), placeOf(fixes[i]));
    };
    const auto boundOf = [&](std::size_t i) {
        const double dt = fixes[i].timestampS - fixes[i - 1].timestampS;
        const double longest = std::max(2 * metresBetween(placeOf(fixes[i - 1]), placeOf(fixes[i])),
                                        2 * expectedOf(i));
        return std::min(longest + 6 * scatterM + kPathRouteSlackM, farthestMoveM(dt, scatterM));
    };
    std::vector<std::vector<Candidate>> candidates(fixes.size());
    // Per candidate of each fix: the best score of a way to it, the candidate of the fix before
    // on that way (-1 where a stretch starts), and whether the step there goes through the network
    // rather than on along one link.
    std::vector<std::vector<double>> score(fixes.size());
    std::vector<std::vector<int>> before(fixes.size());
    std::vector<std::vector<char>> throughNetwork(fixes.size());
    Reach reach;

    // Ends the stretch whose last fix is `last`: the best way back from its best candidate, its
    // line, the fixes' places along it smoothed over time.
    const auto settle = [&](std::size_t last) {
        const std::vector<double>& s = score[last];
        if (s.empty()) {
            return;
        }
        std::vector<int> chosen;  // candidates from `last` back
        int c = static_cast<int>(std::max_element(s.begin(), s.end()) - s.begin());
        for (std::size_t i = last;; --i) {
            chosen.push_back(c);
            c = before[i][static_cast<std::size_t>(c)];
            if (c < 0) {
                break;
            }
        }
        if (chosen.size() < 2) {
            return;
        }
        std::reverse(chosen.begin(), chosen.end());
        const std::size_t first = last + 1 - chosen.size();
        const auto candidateAt = [&](std::size_t k) -> const Candidate& {
            return candidates[first + k][static_cast<std::size_t>(chosen[k])];
        };
        Line line;
        line.add(pointAt(candidateAt(0).directed, candidateAt(0).offsetM));
        double lineOffset = candidateAt(0).offsetM;  // where the line ends on the current link
        std::vector<double> times{0.0};
        std::vector<double> arcs{0.0};
        for (std::size_t k = 1; k < chosen.size(); ++k) {
            const Candidate& from = candidateAt(k - 1);
            const Candidate& to = candidateAt(k);
            if (throughNetwork[first + k][static_cast<std::size_t>(chosen[k])] != 0) {
                routesFrom(from.directed, boundOf(first + k), reach);
                std::vector<std::uint32_t> links{to.directed};
                for (auto found = reach.find(to.directed); found != reach.end() && found->second.via != from.directed;
                     found = reach.find(found->second.via)) {
                    links.push_back(found->second.via);
                }
                follow(line, from.directed, lineOffset, lengthOf(from.directed));
                for (auto it = links.rbegin(); it + 1 != links.rend(); ++it) {
                    follow(line, *it, 0.0, lengthOf(*it));
                }
                follow(line, to.directed, 0.0, to.offsetM);
                lineOffset = to.offsetM;
            } else if (to.offsetM > lineOffset) {
                follow(line, to.directed, lineOffset, to.offsetM);
                lineOffset = to.offsetM;
            }
            times.push_back(fixes[first + k].timestampS - fixes[first].timestampS);
            arcs.push_back(std::max(line.length() - (lineOffset - to.offsetM), 0.0));
        }
        const std::vector<SmoothedAxis> smoothed = smoothAxis(times, arcs, scatterM, kPathAccelerationDensity);
        // A place or speed that is not a number (times that do not go on) gives the fix no point.
        const auto place = [&](std::size_t fix, double arcM, double speedMps, double speedVariance) {
            if (!std::isfinite(arcM) || !std::isfinite(speedMps) || !std::isfinite(speedVariance)) {
                return;
            }
            const double arc = std::clamp(arcM, 0.0, line.length());
            const std::optional<double> heading = line.headingAt(arc);
            const std::optional<LonLat> point = line.pointAt(arc);
            if (heading && point) {
                result[fix] = PathPoint{*heading, speedMps > 0 ? speedMps : 0.0,
                                        std::sqrt(std::max(speedVariance, 0.0)), -1.0, point->first, point->second};
            }
        };
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            place(used[first + k], smoothed[k].positionM, smoothed[k].velocityMps, smoothed[k].velocityVariance);
            if (result[used[first + k]]) {
                result[used[first + k]]->distanceM = candidateAt(k).distanceM;
            }
            if (k + 1 == chosen.size()) {
                break;
            }
            // The fixes passed over between this one and the next, at their times in between.
            const double span = times[k + 1] - times[k];
            for (std::size_t fix = used[first + k] + 1; fix < used[first + k + 1]; ++fix) {
                const double w = span > 0 ? (all[fix].timestampS - fixes[first + k].timestampS) / span : 0.0;
                place(fix, (1 - w) * smoothed[k].positionM + w * smoothed[k + 1].positionM,
                      (1 - w) * smoothed[k].velocityMps + w * smoothed[k + 1].velocityMps,
                      std::max(smoothed[k].velocityVariance, smoothed[k + 1].velocityVariance));
            }
        }
    };

    for (std::size_t i = 0; i < fixes.size(); ++i) {
        candidates[i] = candidatesOf(fixes[i], scatterM);
        const std::vector<Candidate>& now = candidates[i];
        score[i].assign(now.size(), kUnlikely);
        before[i].assign(now.size(), -1);
        throughNetwork[i].assign(now.size(), 0);
        std::vector<double> emission(now.size());
        for (std::size_t c = 0; c < now.size(); ++c) {
            const double z = now[c].distanceM / emissionScatter;
            emission[c] = -0.5 * z * z;
        }
        bool joined = false;
        if (i > 0 && !candidates[i - 1].empty() && !now.empty()) {
            const std::vector<Candidate>& last = candidates[i - 1];
            const double expected = expectedOf(i);
            const double bound = boundOf(i);
            for (std::size_t a = 0; a < last.size(); ++a) {
                if (score[i - 1][a] == kUnlikely) {
                    continue;
                }
                routesFrom(last[a].directed, bound, reach);
                const double rest = lengthOf(last[a].directed) - last[a].offsetM;
                for (std::size_t b = 0; b < now.size(); ++b) {
                    double route = std::numeric_limits<double>::infinity();
                    bool network = false;
                    if (now[b].directed == last[a].directed && now[b].offsetM >= last[a].offsetM - scatterM) {
                        route = now[b].offsetM - last[a].offsetM;
                    }
                    const auto found = reach.find(now[b].directed);
                    if (found != reach.end() && rest + found->second.distanceM + now[b].offsetM < route) {
                        route = rest + found->second.distanceM + now[b].offsetM;
                        network = true;
                    }
                    if (!(route <= bound)) {
                        continue;
                    }
                    const double total = score[i - 1][a] - std::fabs(route - expected) / scatterM + emission[b];
                    if (total > score[i][b]) {
                        score[i][b] = total;
                        before[i][b] = static_cast<int>(a);
                        throughNetwork[i][b] = network ? 1 : 0;
                        joined = true;
                    }
                }
            }
        }
        if (!joined) {
            if (i > 0) {
                settle(i - 1);
            }
            for (std::size_t c = 0; c < now.size(); ++c) {
                score[i][c] = emission[c];
                before[i][c] = -1;
            }
        }
    }
    if (!fixes.empty()) {
        settle(fixes.size() - 1);
    }
    return result;
}

}  // namespace hybridmap::match
