// What every fix a trace reader gives must hold, for the readers' fuzz targets.
#pragma once

#include "hybridmap/match/Trace.h"

#include <cstdlib>

namespace hybridmap::match {

/// Aborts unless every fix lies on the earth with a speed and heading absent or in range.
inline void checkFixes(const Trace& trace)
{
    for (const TraceFix& fix : trace.fixes) {
        const bool speed = fix.speedMps == -1 || (fix.speedMps >= 0 && fix.speedMps <= 1000);
        const bool heading = fix.headingDeg == -1 || (fix.headingDeg >= 0 && fix.headingDeg < 360);
        if (!(fix.lonDeg >= -180 && fix.lonDeg <= 180 && fix.latDeg >= -90 && fix.latDeg <= 90 &&
              fix.timestampS >= 0 && speed && heading)) {
            std::abort();
        }
    }
}

}  // namespace hybridmap::match
