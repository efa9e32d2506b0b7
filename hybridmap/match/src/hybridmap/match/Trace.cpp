#include "hybridmap/match/Trace.h"

#include <sstream>

namespace hybridmap::match {

bool sameDrive(const TraceFix& a, const TraceFix& b) { return a.drive == b.drive && a.segment == b.segment; }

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

bool addFixInOrder(std::vector<TraceFix>& fixes, Trace& trace, const TraceFix& fix, const std::string& where)
{
    if (!fixes.empty() && sameDrive(fixes.back(), fix) && !(fix.timestampS > fixes.back().timestampS)) {
        std::ostringstream reason;
        reason.precision(15);
        reason << where << "stamped " << fix.timestampS << " s, not after the fix before it (" << fixes.back().timestampS
               << " s, line " << fixes.back().line << ")";
        trace.skipped.push_back(reason.str());
        ++trace.outOfOrder;
        return false;
    }
    fixes.push_back(fix);
    return true;
}

void addFix(Trace& trace, const TraceFix& fix, const std::string& where)
{
    (void)addFixInOrder(trace.fixes, trace, fix, where);
}

}  // namespace hybridmap::match
