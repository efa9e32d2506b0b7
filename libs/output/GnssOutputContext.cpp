#include "output/GnssOutputContext.h"

void GnssOutputContext::reset()
{
    update([](GnssOutputValues& v) {
        v.poseGraphCounter = 0;
        v.standstillCounter = 0;
        v.statusCodes = kInitialStatusCodes;
    });
    drivingDirectionCode.store(0);
}
