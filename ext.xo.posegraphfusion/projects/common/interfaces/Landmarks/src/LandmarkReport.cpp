/*
 * Prints complaints to standard output, flushed at once, and holds the shared width rule: a
 * negative value is reported and leaves the old width standing.
 */
#include "LandmarkReport.h"

#include "LandmarkChecks.h"

#include <cstdio>

namespace TavinInterfaces {

void reportLandmarkError(int line, const char* file, const char* text)
{
    std::printf("Error in line %i of file %s: %s\n", line, file, text);
    std::fflush(stdout);
}

bool setCheckedWidth(double& width, double value)
{
    if (value < 0.0) {
        LANDMARK_REPORT("Can't set negative width.");
        return false;
    }
    width = value;
    return true;
}

}  // namespace TavinInterfaces
