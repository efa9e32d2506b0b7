// The scoped lock of a VeskMonitor, through which it is waited on and notified.
#pragma once

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/VeskMonitor.h"
#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

class VeskMonitorLock {
public:
    explicit VeskMonitorLock(VeskMonitor& monitor);
    ~VeskMonitorLock();
    VeskMonitorLock(const VeskMonitorLock&) = delete;
    VeskMonitorLock& operator=(const VeskMonitorLock&) = delete;

    /// The monitor's wait; timeOutMs VeskMonitor::kInfinite waits without limit. True when notified.
    bool wait(Sint32 timeOutMs, Error* pError);
    bool wait(Error* pError);
    void notify(Error* pError);
    void notifyAll(Error* pError);

    bool isLocked() const { return m_locked; }

private:
    friend class VeskMonitor;

    bool m_locked;
    VeskMonitor* m_monitor;
};

}  // namespace veskcore
