/*
 * Compares what was received with the drive's truth at the same drive time and words the result as
 * summary lines. accuracyLines goes once over the positions, gathering distances by record type,
 * and once over the map information, counting agreements; figuresOf and percentLine then reduce
 * these to text. A record without a drive time, or one for which truthAt gives no state, drops out
 * of the comparisons but still counts among the records at 0,0.
 */
#include "drive/play/DriveAccuracy.h"

#include "statistics/Percentile.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace pos::drive {

namespace {

constexpr const char* kNoMapMatchedRecords = "no map-matched records";
constexpr const char* kNoLaneRecords = "no map-matched records with a lane";

/// "<title>: P % (N records)", or "<title>: <none>" without records (no agreement to give).
std::string percentLine(const char* title, std::size_t agreeing, std::size_t count, const char* none)
{
    if (count == 0) {
        return std::string(title) + ": " + none;
    }
    char text[96];
    // For example, 3 agreeing of 4 records give "75.0 % (4 records)"; the count is not zero here,
    // so the division holds.
    std::snprintf(text, sizeof text, "%s: %.1f %% (%zu records)", title,
                  100.0 * static_cast<double>(agreeing) / static_cast<double>(count), count);
    return text;
}

}  // namespace

DistanceFigures figuresOf(std::vector<double> distances)
{
    DistanceFigures f;
    f.count = distances.size();
    // max_element of an empty range gives its end, which must not be read, so an empty set keeps
    // the zeros and a count of 0.
    if (distances.empty()) {
        return f;
    }
    f.median = statistics::median(distances);
    f.p95 = statistics::percentile(distances, 0.95);
    f.max = *std::max_element(distances.begin(), distances.end());
    return f;
}

std::vector<std::string> accuracyLines(const std::vector<TruthState>& truth,
                                       const std::vector<ReceivedPosition>& positions,
                                       const std::vector<ReceivedMapInfo>& mapInfo)
{
    std::map<std::uint32_t, std::vector<double>> distances;
    std::size_t atZero = 0;
    for (const ReceivedPosition& p : positions) {
        if (p.latitude == 0.0 && p.longitude == 0.0) {
            ++atZero;
        }
        // The entry is made before the truth is asked, so a type without any comparable record
        // still gets its line, with zeros and "0 records".
        auto& ofType = distances[p.type];
        const auto state = p.driveMs ? truthAt(truth, *p.driveMs) : std::nullopt;
        if (state) {
            ofType.push_back(distanceMetres(state->latitude, state->longitude, p.latitude, p.longitude));
        }
    }
    std::vector<std::string> lines;
    for (const auto& [type, ofType] : distances) {
        const DistanceFigures f = figuresOf(ofType);
        char text[128];
        std::snprintf(text, sizeof text, "accuracy type %u: median %.1f m, p95 %.1f m, max %.1f m (%zu records)",
                      type, f.median, f.p95, f.max, f.count);
        lines.emplace_back(text);
    }
    std::size_t linked = 0;
    std::size_t onLink = 0;
    std::size_t laned = 0;
    std::size_t inLane = 0;
    for (const ReceivedMapInfo& m : mapInfo) {
        const auto state = m.driveMs ? truthAt(truth, *m.driveMs) : std::nullopt;
        // The lane is compared only for records that also count for the link: with 10 linked
        // records of which 4 carry a lane, the lane percentage is over 4.
        if (!state || !m.link) {
            continue;
        }
        ++linked;
        onLink += *m.link == static_cast<std::uint64_t>(state->link) ? 1 : 0;
        if (m.lane) {
            ++laned;
            inLane += *m.lane == static_cast<std::uint32_t>(state->lane) ? 1 : 0;
        }
    }
    lines.push_back(percentLine("best-candidate link agreement", onLink, linked, kNoMapMatchedRecords));
    lines.push_back(percentLine("lane agreement", inLane, laned, kNoLaneRecords));
    lines.push_back("records at 0,0: " + std::to_string(atZero));
    return lines;
}

}  // namespace pos::drive
