/*
 * Validity lives in the time stamp itself, with no separate flag: a negative value reads as
 * invalid, so two invalidated measurements, both at -1, still compare as having the same time
 * stamp.
 */
#include "Tavin_interfaces/BaseMeasurement.h"

namespace TavinInterfaces {

bool BaseMeasurement::isValid() const { return timestamp >= 0; }

void BaseMeasurement::invalidate() { timestamp = -1; }

void BaseMeasurement::reset() { invalidate(); }

void BaseMeasurement::setTimestamp(std::int64_t value) { timestamp = value; }

std::int64_t BaseMeasurement::getTimestamp() const { return timestamp; }

bool BaseMeasurement::hasSameTimestamp(const BaseMeasurement& other) const
{
    return getTimestamp() == other.getTimestamp();
}

bool BaseMeasurement::hasDifferentTimestamp(const BaseMeasurement& other) const
{
    return !hasSameTimestamp(other);
}

}  // namespace TavinInterfaces
