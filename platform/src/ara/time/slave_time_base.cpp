/*
 * Provides the synchronised time base, read either from the realtime clock scaled by the process's
 * rate or from a value that a SteppedTime sets. Both sources meet in file-wide atomics:
 * GetCurrentTime and GetRate look at the manual flag first and fall back to the environment's
 * rate. The resource proxy checks the name on look-up and then hands out one shared slave object.
 */
#include "ara/time/slave_time_base.h"

#include "ara/time/detail/time_rate.h"
#include "ara/time/manual_time.h"
#include "ara/time/stepped_time.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace ara::time {

const char* const kSynchronizedTimeBaseId = "synchronized";

namespace {
// The manual time lives in these globals and not in the SteppedTime object, which is why only one
// may be alive: destroying a second would switch the first one off as well.
std::atomic<bool> g_manual{false};
std::atomic<std::int64_t> g_manualNs{0};
std::atomic<double> g_manualRate{1.0};
std::atomic<int> g_failingLookups{0};

SynchronizedSlaveTimeBase g_synchronizedSlave;

std::int64_t realtimeNs() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

/// The process's rate, read from its environment once; refused settings are reported once.
const detail::TimeRate& processRate() noexcept
{
    // The static's initialiser runs once even when several threads arrive together. Without an
    // origin setting, the realtime of this first call becomes the origin, so later changes to the
    // environment have no effect.
    static const detail::TimeRate rate = [] {
        detail::TimeRate r = detail::parseTimeRate(std::getenv(detail::kTimeRateVariable),
                                                   std::getenv(detail::kTimeOriginVariable), realtimeNs());
        if (!r.error.empty()) {
            std::fprintf(stderr, "time base: %s\n", r.error.c_str());
        }
        return r;
    }();
    return rate;
}
}  // namespace

std::chrono::nanoseconds SynchronizedSlaveTimeBase::GetCurrentTime() const noexcept
{
    // The acquire pairs with the release store in SteppedTime's constructor: a reader that sees
    // the flag also sees the time stored before it.
    if (g_manual.load(std::memory_order_acquire)) {
        return std::chrono::nanoseconds(g_manualNs.load(std::memory_order_relaxed));
    }
    return std::chrono::nanoseconds(detail::scaledNs(processRate(), realtimeNs()));
}

double SynchronizedSlaveTimeBase::GetRate() const noexcept
{
    return g_manual.load(std::memory_order_acquire) ? g_manualRate.load(std::memory_order_relaxed)
                                                    : processRate().rate;
}

TimeBaseResourceHandle SlaveTimeBaseResourceProxy::FindResource(const std::string& id)
{
    int failing = g_failingLookups.load();
    // Takes one failure off the count without going below zero. A failed exchange reloads the
    // count, and a successful one leaves the old value in failing, so a positive value afterwards
    // means this call must fail. With a count of 2, two calls throw and the third goes on.
    while (failing > 0 && !g_failingLookups.compare_exchange_weak(failing, failing - 1)) {
    }
    if (failing > 0) {
        throw std::runtime_error("time base resource lookup failed: " + id);
    }
    if (id != kSynchronizedTimeBaseId) {
        throw std::runtime_error("no time base resource: " + id);
    }
    return TimeBaseResourceHandle(id);
}

SlaveTimeBaseResourceProxy::SlaveTimeBaseResourceProxy(const TimeBaseResourceHandle& handle)
    : m_id(handle.id())
{
}

SynchronizedSlaveTimeBase* SlaveTimeBaseResourceProxy::asSynchSlave() noexcept
{
    // The same static object is returned whatever the handle's id, so callers must not delete it.
    return &g_synchronizedSlave;
}

SteppedTime::SteppedTime(std::int64_t nanoseconds)
{
    // Time and rate are stored before the flag is raised; the other way round, a reader could take
    // the previous owner's values.
    g_manualNs.store(nanoseconds);
    g_manualRate.store(1.0);
    g_manual.store(true, std::memory_order_release);
}

SteppedTime::~SteppedTime()
{
    g_manual.store(false, std::memory_order_release);
    g_manualRate.store(1.0);
}

void SteppedTime::setRate(double rate) noexcept { g_manualRate.store(rate); }

void SteppedTime::set(std::int64_t nanoseconds) noexcept { g_manualNs.store(nanoseconds); }

// An atomic addition, so concurrent steps add up and none is lost.
void SteppedTime::advance(std::int64_t nanoseconds) noexcept { g_manualNs.fetch_add(nanoseconds); }

std::int64_t SteppedTime::now() const noexcept { return g_manualNs.load(); }

namespace testing {

void failNextLookups(int count) noexcept { g_failingLookups.store(count); }

}  // namespace testing
}  // namespace ara::time
