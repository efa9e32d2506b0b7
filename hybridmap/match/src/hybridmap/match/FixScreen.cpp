#include "hybridmap/match/FixScreen.h"

#include "hybridmap/match/MatchSession.h"

#include <sstream>

namespace hybridmap::match {

void screenFixes(Trace& trace, const MatchNetwork& network, const std::string& name)
{
    std::vector<TraceFix> kept;
    kept.reserve(trace.fixes.size());
    // Where the drive of the last fix kept begins in `kept`: fixes dropped between two runs of one
    // drive join the runs into one drive, whose span and time order count from its first fix.
    std::size_t driveStart = 0;
    for (const TraceFix& fix : trace.fixes) {
        const bool sameAsLast = !kept.empty() && sameDrive(kept.back(), fix);
        std::ostringstream reason;
        reason.precision(10);
        reason << name << ':' << fix.line << ": ";
        if (!network.covers(fix.lonDeg, fix.latDeg)) {
            reason << "lon " << fix.lonDeg << ", lat " << fix.latDeg << " lies outside the extract";
        } else if (sameAsLast && fix.timestampS - kept[driveStart].timestampS > MatchSession::kMaxDriveSpanS) {
            reason << "stamped more than " << MatchSession::kMaxDriveSpanS << " s after the first fix of its drive";
        } else {
            const std::size_t at = kept.size();
            if (addFixInOrder(kept, trace, fix, reason.str()) && !sameAsLast) {
                driveStart = at;
            }
            continue;
        }
        trace.skipped.push_back(reason.str());
    }
    trace.fixes.swap(kept);
}

}  // namespace hybridmap::match
