#include "hybridmap/match/FixScreen.h"

#include "hybridmap/match/MatchSession.h"

#include <sstream>

namespace hybridmap::match {

void screenFixes(Trace& trace, const MatchNetwork& network, const std::string& name)
{
    std::vector<TraceFix> kept;
    kept.reserve(trace.fixes.size());
    for (const DriveRange& drive : drivesOf(trace.fixes)) {
        const std::size_t first = kept.size();
        for (std::size_t i = drive.begin; i < drive.end; ++i) {
            const TraceFix& fix = trace.fixes[i];
            std::ostringstream reason;
            reason.precision(10);
            reason << name << ':' << fix.line << ": ";
            if (!network.covers(fix.lonDeg, fix.latDeg)) {
                reason << "lon " << fix.lonDeg << ", lat " << fix.latDeg << " lies outside the extract";
            } else if (kept.size() > first && fix.timestampS - kept[first].timestampS > MatchSession::kMaxDriveSpanS) {
                reason << "stamped more than " << MatchSession::kMaxDriveSpanS << " s after the first fix of its drive";
            } else {
                kept.push_back(fix);
                continue;
            }
            trace.skipped.push_back(reason.str());
        }
    }
    trace.fixes.swap(kept);
}

}  // namespace hybridmap::match
