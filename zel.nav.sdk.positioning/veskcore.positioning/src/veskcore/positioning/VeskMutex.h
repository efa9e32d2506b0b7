// The framework lock of process-wide registries: recursive, locked with a wait flag and an Error*.
#pragma once

#include "zel/common/system/Mutex.h"

#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

class Error;

class VeskMutex {
public:
    /// The message of the timed lock, which this port does not offer.
    static constexpr const char* kTimedLockNotImplemented =
        "VeskMutex::lock(Sint32 timeOutInMilliseconds, Error* pError)";

    VeskMutex() = default;
    VeskMutex(const VeskMutex&) = delete;
    VeskMutex& operator=(const VeskMutex&) = delete;

    /// The time-out of the timed lock, a type of its own so that it does not meet the wait flag.
    struct TimeOut {
        Sint32 milliseconds;
    };

    /// wait not 0: blocks until held; 0: tries once. Returns whether the lock is held. Nothing is
    /// reported.
    bool lock(Sint32 wait, Error* pError);
    /// Not available: raises NotImplementedException (kTimedLockNotImplemented).
    bool lock(TimeOut timeOutInMilliseconds, Error* pError);
    /// Releases one level.
    void unlock();

private:
    zel::common::system::Mutex m_mutex;
};

}  // namespace veskcore
