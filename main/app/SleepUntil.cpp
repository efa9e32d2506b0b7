#include "app/SleepUntil.h"

#include "timeutils/timeutils.h"

#include "ara/time/slave_time_base.h"

using pos::timeutils::timeutils;

namespace {

std::function<void(std::int64_t)>& hook()
{
    static std::function<void(std::int64_t)> instance;
    return instance;
}

/// Sleeps `us` of the process time: fewer of the realtime clock in a replay faster than real
/// time, more in one slower.
void sleepSpan(std::int64_t us, SleepStop& stop)
{
    const double rate = ara::time::SynchronizedSlaveTimeBase().GetRate();
    if (rate != 1.0) {
        us = static_cast<std::int64_t>(static_cast<double>(us) / rate);
    }
    stop.waitFor(std::chrono::microseconds(us));
}

}  // namespace

void SleepStop::request()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requested = true;
    }
    m_wake.notify_all();
}

bool SleepStop::requested() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requested;
}

void SleepStop::waitFor(std::chrono::microseconds span)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, span, [this] { return m_requested; });
}

void setSleepHook(std::function<void(std::int64_t)> replacement) { hook() = std::move(replacement); }

void sleepUntil(std::int64_t timeUs, SleepStop& stop)
{
    if (hook()) {
        hook()(timeUs);
        return;
    }
    const std::int64_t now = timeutils::getInstance()->getTimeUs();
    if (timeUs > now) {
        sleepSpan(timeUs - now, stop);
    }
}

void sleepFor(std::uint32_t milliseconds, SleepStop& stop)
{
    if (hook()) {
        hook()(timeutils::getInstance()->getTimeUs() + std::int64_t{milliseconds} * 1000);
        return;
    }
    sleepSpan(std::int64_t{milliseconds} * 1000, stop);
}
