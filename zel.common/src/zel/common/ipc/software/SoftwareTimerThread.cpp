// The timer thread: the singleton, its list of timers and the tick loop.
#include "zel/common/ipc/software/SoftwareTimerThread.h"

#include <algorithm>

#include "zel/common/ipc/software/SoftwareTimer.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/OnceInit.h"
#include "zel/common/system/TickTime.h"

namespace zel::common::ipc::software {

// Runs one loop that measures the time since its previous pass, ticks the listed timers and sleeps
// until the nearest expiry they report, or without limit if there is none. Adding, removing or
// arming a timer posts the wake-up semaphore so that the sleep is worked out again. The list mutex
// is held through the ticks, so a removal waits for a running pass to finish them.
const char* const SoftwareTimerThread::kThreadName = "zel.common.ipc.Timer";

namespace {

/// Requested stack size of the timer thread.
constexpr std::uint32_t kStackSize = 0x8000;

system::OnceInit g_once;
/// The process-lifetime instance, never freed.
SoftwareTimerThread* g_instance = nullptr;

}  // namespace

SoftwareTimerThread& SoftwareTimerThread::instance()
{
    g_once.init(g_instance, +[]() { return new SoftwareTimerThread(); });
    return *g_instance;
}

SoftwareTimerThread::SoftwareTimerThread() : Thread(kThreadName)
{
    // The members are already built here, so the new thread can enter run() at once.
    startWithStack(kStackSize);
}

void SoftwareTimerThread::add(SoftwareTimer& timer)
{
    {
        system::MutexGuard guard(m_listMutex);
        m_timers.push_back(&timer);
    }
    wakeUp();
}

void SoftwareTimerThread::remove(SoftwareTimer& timer)
{
    {
        system::MutexGuard guard(m_listMutex);
        m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), &timer), m_timers.end());
    }
    wakeUp();
}

void SoftwareTimerThread::wakeUp()
{
    m_wakeup.post();
}

void SoftwareTimerThread::run()
{
    std::uint32_t last = system::getCurrentTimeMs();
    for (;;) {
        std::uint32_t nextMs = TimerSchedule::kNoExpiry;
        std::uint32_t now;
        {
            system::MutexGuard guard(m_listMutex);
            now = system::getCurrentTimeMs();
            const std::uint32_t deltaMs = system::tickDifferenceMs(now, last);
            for (SoftwareTimer* timer : m_timers) {
                timer->tick(deltaMs, nextMs);
            }
        }
        // Reuses the reading taken before the ticks, so the time they take counts in the next
        // delta.
        last = now;
        if (nextMs == TimerSchedule::kNoExpiry) {
            m_wakeup.wait();
        } else {
            // A post made before this wait is kept by the semaphore and ends it at once.
            m_wakeup.timedWait(nextMs);
        }
    }
}

}  // namespace zel::common::ipc::software
