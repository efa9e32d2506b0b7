/*
 * Restores the locked values in a single update, then the direction code, an atomic outside the
 * lock.
 */
#include "output/GnssOutputContext.h"

namespace pos::output {

void GnssOutputContext::reset()
{
    update([](GnssOutputValues& v) {
        v.poseGraphCounter = 0;
        v.standstillCounter = 0;
        v.statusCodes = kInitialStatusCodes;
    });
    drivingDirectionCode.store(0);
}

}  // namespace pos::output
