/*
 * Runs a thread that blocks on a periodic software timer and calls onTimer after each expiry.
 * m_lock guards the state and the period and keeps each stop and restart of the software timer
 * together, while the wait and the tick run without it. A stop sets the thread's stop flag and
 * then forces an early expiry, so that the blocked thread wakes and sees the flag.
 */
#include "veskcore/positioning/VeskTimer.h"

#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/software/SoftwareTimer.h"

#include "veskcore/positioning/PortingErrorInfo.h"
#include "veskcore/positioning/ReportSite.h"

namespace veskcore {

namespace {

namespace ipc = zel::common::ipc;

constexpr Sint32 kNeverArmed = 0;
constexpr Sint32 kArmed = 1;
constexpr Sint32 kDisarmed = 2;

/// The period that wakes the thread for its stop.
constexpr Sint32 kWakePeriodMs = 1;
constexpr Sint32 kJoinTimeOutMs = 1000;

constexpr ReportSite kArmFailed{47, 200};

}  // namespace

VeskTimer::VeskTimer(Sint32 periodMs)
    : Thread(kThreadName, nullptr), m_period(periodMs), m_state(kNeverArmed), m_timer(ipc::software::createSoftwareTimer())
{
}

VeskTimer::~VeskTimer()
{
    // Comes before the release because the thread waits on the software timer.
    requestStop();
    VeskSimpleMutexLocker locker(m_lock);
    if (m_timer != nullptr) {
        ipc::stopTimer(m_timer);
        ipc::releaseObject(m_timer);
        m_timer = nullptr;
    }
}

void VeskTimer::run()
{
    onStart();
    while (m_timer != nullptr && !isStopRequested()) {
        waitForExpiry();
        // Tested again after the wait, as the expiry may be the wake-up from requestStop, which
        // must not count as a tick.
        if (isStopRequested()) {
            break;
        }
        onTimer();
    }
    onStop();
}

void VeskTimer::requestStop()
{
    bool wake = false;
    {
        VeskSimpleMutexLocker locker(m_lock);
        // Set before the timer is restarted, so that the thread woken by that expiry finds the
        // flag.
        Thread::requestStop();
        wake = isRunning() && m_timer != nullptr;
        if (wake) {
            // Expires within about 1 ms and so wakes the thread from its wait; the period set
            // for the ticks stays as it is.
            ipc::stopTimer(m_timer);
            ipc::startTimer(m_timer, kWakePeriodMs, true);
        }
    }
    // Joined after m_lock is released: the thread ends through onStop, whose default disarm needs
    // that lock.
    if (wake) {
        Error ignored;
        join(kJoinTimeOutMs, &ignored);
        // Ends the 1 ms wake period even when an override of onStop does not disarm.
        disarm();
    }
}

void VeskTimer::onStart() {}

void VeskTimer::onStop()
{
    disarm();
}

bool VeskTimer::startSoftwareTimer(Sint32 periodMs)
{
    return ipc::startTimer(m_timer, periodMs > 0 ? static_cast<Uint32>(periodMs) : 0u, true);
}

void VeskTimer::start(Error* pError)
{
    if (!armTimer()) {
        // A failed arm is reported but does not keep the thread from being started.
        reportAt<PortingErrorInfo>(pError, kArmFailed);
    }
    if (!isRunning()) {
        Thread::start(pError);
    }
}

void VeskTimer::arm()
{
    armTimer();
}

bool VeskTimer::armTimer()
{
    VeskSimpleMutexLocker locker(m_lock);
    m_state = kArmed;
    ipc::stopTimer(m_timer);
    return startSoftwareTimer(m_period);
}

void VeskTimer::disarm()
{
    VeskSimpleMutexLocker locker(m_lock);
    ipc::stopTimer(m_timer);
    m_state = kDisarmed;
    ipc::signalObject(m_timer);
}

void VeskTimer::disarmIfActive()
{
    if (isActive()) {
        disarm();
    }
}

void VeskTimer::setPeriod(Sint32 periodMs)
{
    VeskSimpleMutexLocker locker(m_lock);
    ipc::stopTimer(m_timer);
    m_period = periodMs;
    // A timer that is not armed only stores the period, which the next arm uses.
    if (m_state == kArmed) {
        startSoftwareTimer(m_period);
    }
}

Sint32 VeskTimer::getPeriod() const
{
    VeskSimpleMutexLocker locker(m_lock);
    return m_period;
}

bool VeskTimer::isActive() const
{
    VeskSimpleMutexLocker locker(m_lock);
    return m_state == kArmed;
}

void VeskTimer::waitForExpiry()
{
    // Called without m_lock, so that other threads can disarm, re-arm or stop the timer while this
    // one blocks.
    ipc::waitObject(m_timer);
}

}  // namespace veskcore
