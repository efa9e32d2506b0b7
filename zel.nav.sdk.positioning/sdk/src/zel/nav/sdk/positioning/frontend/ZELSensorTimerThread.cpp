// ZELSensorTimerThread: the fallback steps, the GNSS reset and the thread's life cycle.
#include "zel/nav/sdk/positioning/frontend/ZELSensorTimerThread.h"

#include <utility>

#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/TickTime.h"
#include "zel/nav/sdk/positioning/frontend/SdkLoggers.h"

namespace zel::nav::sdk::positioning {

namespace {

using zel::common::logging::LogLevel;
using zel::common::system::getCurrentTimeMs;
using zel::common::system::tickDifferenceMs;

/// Tick differences from here on mean that the tick stepped back.
constexpr std::uint32_t kSteppedBack = std::uint32_t{1} << 30;

}  // namespace

const ZELSensorTimerThread::Step ZELSensorTimerThread::kFirstStep = {
    1149, 1153, 852, " FallbackTimer: trigger positionCalculation."};
const ZELSensorTimerThread::Step ZELSensorTimerThread::kRepeatedStep = {
    997, 1001, 1001, " FallbackTimer: trigger positionCalculation repeated."};

ZELSensorTimerThread::ZELSensorTimerThread(Request request)
    : veskcore::Thread(kThreadName, nullptr), m_Request(std::move(request))
{
}

ZELSensorTimerThread::~ZELSensorTimerThread()
{
    SDK_TIMED_LOG(sdkLogger(), LogLevel::Info, "destructor ZELSensorTimerThread entered");
    requestStop();
    const bool bRunning = isRunning();
    const bool bHasRun = hasStarted();
    SDK_TIMED_LOG(sdkLogger(), LogLevel::Info,
                  "~ZELSensorTimerThread isRunning " << (bRunning ? 1 : 0) << " hasRun " << (bHasRun ? 1 : 0));
    if (bRunning || bHasRun) {
        SDK_TIMED_LOG(sdkLogger(), LogLevel::Info, "~ZELSensorTimerThread::join");
        veskcore::Error error;
        join(kJoinTimeOutMs, &error);
        SDK_TIMED_LOG(sdkLogger(), LogLevel::Info, "~ZELSensorTimerThread::join ends");
    }
}

void ZELSensorTimerThread::run()
{
    SDK_TIMED_LOG(sdkLogger(), LogLevel::Info, "ZELSensorTimerThread::run() entered");
    {
        zel::common::system::MutexGuard guard(m_Mutex);
        m_LastRequestMs = getCurrentTimeMs();
    }
    if (!isStopRequested()) {
        waitFor(kInitialWaitMs);
    }
    while (!isStopRequested()) {
        waitFor(fallbackStep());
    }
    SDK_TIMED_LOG(sdkLogger(), LogLevel::Info, "ZELSensorTimerThread::run() finished");
}

void ZELSensorTimerThread::requestStop()
{
    SDK_TIMED_LOG(sdkLogger(), LogLevel::Info, "ZELSensorTimerThread::requestStop");
    veskcore::Thread::requestStop();
    m_Wake.post();
}

void ZELSensorTimerThread::resetByGnssTrigger()
{
    const std::uint32_t now = getCurrentTimeMs();
    {
        zel::common::system::MutexGuard guard(m_Mutex);
        SDK_TIMED_LOG(sdkLogger(), LogLevel::Trace,
                      "positionCalculation triggered. " << static_cast<std::uint32_t>(now - m_LastRequestMs) << " ms");
        m_LastRequestMs = now;
    }
    m_bRepeat.store(false);
    m_Wake.post();
}

std::uint32_t ZELSensorTimerThread::fallbackStep()
{
    const Step& step = m_bRepeat.load() ? kRepeatedStep : kFirstStep;
    const std::uint32_t now = getCurrentTimeMs();
    std::uint32_t elapsed = 0;
    {
        zel::common::system::MutexGuard guard(m_Mutex);
        elapsed = tickDifferenceMs(now, m_LastRequestMs);
        if (elapsed >= kSteppedBack) {
            // The tick went back: the wait starts again from now.
            m_LastRequestMs = now;
            return step.periodMs;
        }
    }
    if (elapsed == 0) {
        return step.periodMs;
    }
    if (elapsed <= step.thresholdMs) {
        return step.periodMs - elapsed;
    }
    SDK_TIMED_LOG(sdkLogger(), LogLevel::Info, step.text << elapsed << " ms");
    if (m_Request) {
        m_Request();
    }
    {
        zel::common::system::MutexGuard guard(m_Mutex);
        m_LastRequestMs = now;
    }
    m_bRepeat.store(true);
    return step.waitAfterFiringMs;
}

void ZELSensorTimerThread::waitFor(std::uint32_t ms)
{
    // The schedule is in the tick's milliseconds, which in a fast replay pass faster than real ones.
    m_Wake.timedWait(zel::common::system::realMsOf(ms));
}

}  // namespace zel::nav::sdk::positioning
