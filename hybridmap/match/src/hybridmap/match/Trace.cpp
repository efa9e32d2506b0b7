#include "hybridmap/match/Trace.h"

#include <sstream>

namespace hybridmap::match {

namespace {

bool sameDrive(const TraceFix& a, const TraceFix& b) { return a.drive == b.drive && a.segment == b.segment; }

}  // namespace

std::vector<DriveRange> drivesOf(const std::vector<TraceFix>& fixes)
{
    std::vector<DriveRange> drives;
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        if (i == 0 || !sameDrive(fixes[i], fixes[i - 1])) {
            drives.push_back({i, i + 1});
        } else {
            drives.back().end = i + 1;
        }
    }
    return drives;
}

void addFix(Trace& trace, const TraceFix& fix, const std::string& where)
{
    if (!trace.fixes.empty() && sameDrive(trace.fixes.back(), fix) && !(fix.timestampS > trace.fixes.back().timestampS)) {
        std::ostringstream reason;
        reason.precision(15);
        reason << where << "stamped " << fix.timestampS << " s, not after the fix before it (" << trace.fixes.back().timestampS
               << " s, line " << trace.fixes.back().line << ")";
        trace.skipped.push_back(reason.str());
        ++trace.outOfOrder;
        return;
    }
    trace.fixes.push_back(fix);
}

}  // namespace hybridmap::match
