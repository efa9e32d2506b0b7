/*
 * Holds a monitor's lock for a scope and forwards waits and notifications to the monitor only
 * while m_locked is true. Otherwise each operation reports its own site through pError and leaves
 * the monitor untouched. The monitor itself clears m_locked during a wait and sets it again once
 * the lock is back at its old depth.
 */
#include "veskcore/positioning/VeskMonitorLock.h"

#include "veskcore/positioning/FrameworkErrorInfo.h"
#include "veskcore/positioning/ReportSite.h"

namespace veskcore {

namespace {
/// The operation's lock object does not hold the monitor.
constexpr ReportSite kWaitNotLocked{13, 62};
constexpr ReportSite kNotifyNotLocked{13, 85};
constexpr ReportSite kNotifyAllNotLocked{13, 100};
}  // namespace

VeskMonitorLock::VeskMonitorLock(VeskMonitor& monitor) : m_locked(true), m_monitor(&monitor)
{
    m_monitor->lock();
}

VeskMonitorLock::~VeskMonitorLock()
{
    if (m_locked) {
        m_monitor->unlock();
    }
}

bool VeskMonitorLock::wait(Sint32 timeOutMs, Error* pError)
{
    if (!m_locked) {
        reportAt<FrameworkErrorInfo>(pError, kWaitNotLocked);
        // A time-out returns false as well, so the result alone does not tell the two apart.
        return false;
    }
    return m_monitor->wait(*this, timeOutMs, pError);
}

bool VeskMonitorLock::wait(Error* pError)
{
    return wait(VeskMonitor::kInfinite, pError);
}

void VeskMonitorLock::notify(Error* pError)
{
    if (!m_locked) {
        reportAt<FrameworkErrorInfo>(pError, kNotifyNotLocked);
        return;
    }
    m_monitor->notify(pError);
}

void VeskMonitorLock::notifyAll(Error* pError)
{
    if (!m_locked) {
        reportAt<FrameworkErrorInfo>(pError, kNotifyAllNotLocked);
        return;
    }
    m_monitor->notifyAll(pError);
}

}  // namespace veskcore
