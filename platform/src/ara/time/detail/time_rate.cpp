/*
 * Turns the textual rate and origin settings into a TimeRate, and maps realtime readings onto the
 * scaled time base. A refused setting yields rate 1 with a reason in the error field, and scaledNs
 * then passes realtime through unchanged.
 */
#include "ara/time/detail/time_rate.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ara::time::detail {

const char* const kTimeRateVariable = "POS_TIME_RATE";
const char* const kTimeOriginVariable = "POS_TIME_ORIGIN_NS";

namespace {
TimeRate refused(std::string why)
{
    TimeRate r;
    r.error = std::move(why);
    return r;
}
}  // namespace

bool isReplayRate(double rate) noexcept { return std::isfinite(rate) && rate >= kLeastRate && rate <= kMostRate; }

TimeRate parseTimeRate(const char* rate, const char* origin, std::int64_t nowNs)
{
    TimeRate r;
    r.originNs = nowNs;
    // Without a rate the origin setting is not even looked at, so a malformed origin is no error
    // here.
    if (rate == nullptr || *rate == '\0') {
        return r;
    }
    char* end = nullptr;
    const double value = std::strtod(rate, &end);
    if (end == rate || *end != '\0' || !isReplayRate(value)) {
        return refused(std::string(kTimeRateVariable) + " takes a factor from 0.01 to 1000, not \"" + rate +
                       "\"; the time base runs at real time");
    }
    r.rate = value;
    if (origin != nullptr && *origin != '\0') {
        // strtoll reports overflow only through errno and leaves it alone on success, so an old
        // ERANGE would refuse a good origin.
        errno = 0;
        const long long instant = std::strtoll(origin, &end, 10);
        if (end == origin || *end != '\0' || errno == ERANGE || instant < 0) {
            return refused(std::string(kTimeOriginVariable) + " takes nanoseconds since the epoch, not \"" + origin +
                           "\"; the time base runs at real time");
        }
        r.originNs = instant;
    }
    return r;
}

std::int64_t scaledNs(const TimeRate& rate, std::int64_t realNs) noexcept
{
    // Skips the floating-point arithmetic, so real time stays exact to the nanosecond.
    if (rate.rate == 1.0) {
        return realNs;
    }
    // Held within the 64-bit range: an origin far from now at a high rate would leave it.
    const double since = static_cast<double>(realNs - rate.originNs) * rate.rate;
    // The conversion to double can round up past the room left above the origin; the 1024 taken
    // off, the spacing of doubles just below 2^63, keeps the sum from overflowing. Example within
    // the limits: rate 10, origin 1000 and realNs 1300 give 1000 + 300 * 10 = 4000.
    const double most = static_cast<double>(std::numeric_limits<std::int64_t>::max() - rate.originNs) - 1024.0;
    const double least = -static_cast<double>(rate.originNs);
    return rate.originNs + static_cast<std::int64_t>(std::llround(std::clamp(since, least, most)));
}

}  // namespace ara::time::detail
