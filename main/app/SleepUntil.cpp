#include "app/SleepUntil.h"

#include "timeutils/timeutils.h"

#include "ara/time/slave_time_base.h"

#include <cerrno>
#include <ctime>

using pos::timeutils::timeutils;

namespace {

std::function<void(std::int64_t)>& hook()
{
    static std::function<void(std::int64_t)> instance;
    return instance;
}

/// Sleeps `us` of the process time: fewer of the realtime clock in a replay faster than real time.
void sleepSpan(std::int64_t us)
{
    const double rate = ara::time::SynchronizedSlaveTimeBase().GetRate();
    if (rate != 1.0) {
        us = static_cast<std::int64_t>(static_cast<double>(us) / rate);
    }
    timespec wanted{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
    timespec left{};
    while (nanosleep(&wanted, &left) != 0 && errno == EINTR) {
        wanted = left;
    }
}

}  // namespace

void setSleepHook(std::function<void(std::int64_t)> replacement) { hook() = std::move(replacement); }

void sleepUntil(std::int64_t timeUs)
{
    if (hook()) {
        hook()(timeUs);
        return;
    }
    const std::int64_t now = timeutils::getInstance()->getTimeUs();
    if (timeUs > now) {
        sleepSpan(timeUs - now);
    }
}

void sleepFor(std::uint32_t milliseconds)
{
    if (hook()) {
        hook()(timeutils::getInstance()->getTimeUs() + std::int64_t{milliseconds} * 1000);
        return;
    }
    sleepSpan(std::int64_t{milliseconds} * 1000);
}
