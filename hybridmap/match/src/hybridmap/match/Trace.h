// The fixes of a GNSS trace as the matching tool feeds them to the engine, one epoch each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hybridmap::match {

struct TraceFix {
    /// The drive the fix belongs to; each run of equal ids is one drive.
    std::int64_t drive = 0;
    double lonDeg = 0;
    double latDeg = 0;
    double timestampS = 0;
    /// Negative when the trace gives none.
    double speedMps = -1;
    /// Degrees clockwise from north; negative when the trace gives none.
    double headingDeg = -1;
    /// The line of the trace file the fix was read from.
    std::size_t line = 0;
};

struct Trace {
    std::vector<TraceFix> fixes;
    /// Rows that could not be read, each as "file:line: reason".
    std::vector<std::string> skipped;
    /// True when speed and heading of some fix came from its neighbours.
    bool motionDerived = false;
};

/// Where one drive's fixes lie in `Trace::fixes`: [begin, end).
struct DriveRange {
    std::size_t begin;
    std::size_t end;
};

/// The drives of the trace: runs of fixes with the same drive id, in order.
std::vector<DriveRange> drivesOf(const std::vector<TraceFix>& fixes);

/// Gives every fix without speed or heading the motion from the fix before it in its drive (the
/// first fix of a drive the motion to the one after it); returns whether any fix lacked them.
bool deriveMotion(std::vector<TraceFix>& fixes);

}  // namespace hybridmap::match
