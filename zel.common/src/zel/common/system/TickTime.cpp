/*
 * Reads the platform tick and turns a span of it into real milliseconds by the time utility's
 * rate.
 */
#include "zel/common/system/TickTime.h"

#include "timeutils/timeutils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using pos::timeutils::timeutils;

namespace zel::common::system {

std::uint32_t getCurrentTimeMs()
{
    return timeutils::getInstance()->refreshLastTimeMs();
}

std::uint32_t realMsOf(std::uint32_t tickMs)
{
    const double rate = timeutils::getInstance()->getRate();
    if (rate == 1.0 || tickMs == 0) {
        return tickMs;
    }
    // At rate 4.0, 10 tick milliseconds give 2.5, rounded up to 3.
    const double ms = std::ceil(static_cast<double>(tickMs) / rate);
    return static_cast<std::uint32_t>(std::clamp(ms, 1.0, static_cast<double>(UINT32_MAX)));
}

}  // namespace zel::common::system
