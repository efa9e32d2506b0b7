/*
 * Stores the interval's end as the inherited time stamp, so changing one changes the other; only
 * the start has a field of its own.
 */
#include "OdoIvalEstimate.h"

namespace goc {

void OdoIvalEstimate::reset()
{
    OdometryEstimate::reset();
    startTimestamp = -1;
}

std::int64_t OdoIvalEstimate::getStartTimestamp() const { return startTimestamp; }
void OdoIvalEstimate::setStartTimestamp(std::int64_t value) { startTimestamp = value; }
std::int64_t OdoIvalEstimate::getEndTimestamp() const { return getTimestamp(); }
void OdoIvalEstimate::setEndTimestamp(std::int64_t value) { setTimestamp(value); }

}  // namespace goc
