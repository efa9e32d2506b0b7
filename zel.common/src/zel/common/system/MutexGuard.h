// Scoped lock of a Mutex that can drop and retake the lock inside its scope.
#pragma once

#include "zel/common/props/Uncopyable.h"
#include "zel/common/system/Mutex.h"

namespace zel::common::system {

class MutexGuard : private props::Uncopyable {
public:
    /// Locks m (blocking).
    explicit MutexGuard(Mutex& m);
    /// Locks m when it is not null; a null guard holds nothing.
    explicit MutexGuard(Mutex* m);
    /// Unlocks when still locked; a failure ends the process (fatal report).
    ~MutexGuard();

    /// Releases the mutex until relock().
    void unlock();
    /// Takes the mutex again (blocking).
    void relock();

private:
    bool m_locked = false;
    Mutex* m_mutex = nullptr;
};

}  // namespace zel::common::system
