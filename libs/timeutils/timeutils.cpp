/*
 * Reads the synchronized time base and turns 31-bit millisecond stamps back into full times.
 * `getInstance` creates the one instance on first use. `refreshLastTimeMs` or `setLastTimeMs`
 * stores a reference time, which `expandTimeMs` needs to choose the period of a stamp; the offset
 * is independent of it. The stored values are relaxed atomics, each read on its own without
 * ordering other data.
 */
#include "timeutils/timeutils.h"

#include "ara/log/logging.h"

#include <mutex>

namespace pos::timeutils {

const char* const timeutils::kTimeBaseId = "synchronized";
const char* const timeutils::kCreateFailedText = "Critical error: failed to create instance of timeutils";

namespace {
constexpr std::uint64_t kLow31 = 0x7FFFFFFFu;
constexpr std::uint64_t kPeriodMs = std::uint64_t{1} << 31;
constexpr std::uint64_t kLookBackLimitMs = 432000000;  // 5 days

std::atomic<timeutils*> g_instance{nullptr};
std::mutex g_createMutex;
}  // namespace

timeutils::timeutils()
    : m_proxy(ara::time::SlaveTimeBaseResourceProxy::FindResource(kTimeBaseId)),
      m_slave(m_proxy.asSynchSlave())
{
}

timeutils* timeutils::getInstance()
{
    timeutils* instance = g_instance.load(std::memory_order_acquire);
    if (instance != nullptr) {
        return instance;
    }
    std::lock_guard<std::mutex> lock(g_createMutex);
    // Read again under the lock, since another thread may have created the instance while this one
    // waited.
    instance = g_instance.load(std::memory_order_relaxed);
    if (instance == nullptr) {
        try {
            instance = new timeutils();  // lives until the process ends
        } catch (...) {
            ara::log::LogError() << kCreateFailedText;
            // `g_instance` is still null here, so a later call tries again.
            throw;
        }
        // Pairs with the acquire load above: a thread that sees the pointer also sees the
        // constructed object.
        g_instance.store(instance, std::memory_order_release);
    }
    return instance;
}

std::int64_t timeutils::getTimeUs() { return m_slave->GetCurrentTime().count() / 1000; }

double timeutils::getRate() const { return m_slave->GetRate(); }

// A negative time wraps to a huge unsigned value before the division.
std::uint64_t timeutils::getTimeMs() { return static_cast<std::uint64_t>(getTimeUs()) / 1000; }

std::uint32_t timeutils::refreshLastTimeMs()
{
    return setLastTimeMs(static_cast<std::uint64_t>(getTimeUs()));
}

// Takes microseconds and stores whole milliseconds in full, but returns only the low 31 bits: 1999
// stores and returns 1.
std::uint32_t timeutils::setLastTimeMs(std::uint64_t timeUs)
{
    const std::uint64_t ms = timeUs / 1000;
    m_lastTimeMs.store(ms, std::memory_order_relaxed);
    return static_cast<std::uint32_t>(ms & kLow31);
}

std::uint64_t timeutils::expandTimeMs(std::uint32_t timeMs31) const
{
    const std::uint64_t last = m_lastTimeMs.load(std::memory_order_relaxed);
    // The start of the 2^31 ms period, about 24.9 days, that the last time lies in.
    const std::uint64_t high = last & ~kLow31;
    const std::uint64_t low = timeMs31 & kLow31;
    const std::uint64_t candidate = high | low;
    // Before the first full period (a time base not yet synchronised counts from near 0) there is
    // no preceding period to place the stamp in.
    const bool inPeriod = absoluteDifference(candidate, last) <= kLookBackLimitMs || high < kPeriodMs;
    // A stamp more than 5 days from the last time is taken to be from before the wrap. With the
    // last time at 2^31 + 5, stamp 3 stays at 2^31 + 3. Stepping back needs a `high` of at least
    // one period, or the subtraction would wrap.
    const std::uint64_t expanded = inPeriod ? candidate : ((high - kPeriodMs) | low);
    return expanded * 1000;
}

std::uint64_t timeutils::addOffset(std::uint64_t timeUs) const
{
    return timeUs + m_platformOffset.load(std::memory_order_relaxed);
}

void timeutils::setOffset(std::uint64_t offsetUs) { m_platformOffset.store(offsetUs, std::memory_order_relaxed); }

std::uint64_t timeutils::absoluteDifference(std::uint64_t a, std::uint64_t b) { return a >= b ? a - b : b - a; }

}  // namespace pos::timeutils
