// The member lock of framework objects: recursive, without error reporting, with its scoped locker.
#pragma once

#include "zel/common/system/Mutex.h"

namespace veskcore {

/// Recursive: the holding thread may lock again and unlocks as often. Failures of the underlying
/// mutex surface as the common library's SystemException.
class VeskSimpleMutex {
public:
    VeskSimpleMutex() = default;
    VeskSimpleMutex(const VeskSimpleMutex&) = delete;
    VeskSimpleMutex& operator=(const VeskSimpleMutex&) = delete;

    /// Blocks until held.
    void lock();
    void unlock();
    /// Takes the lock when it is free (or already held by the caller); never blocks.
    bool tryLock();

private:
    zel::common::system::Mutex m_mutex;
};

/// Holds a VeskSimpleMutex from construction to destruction.
class VeskSimpleMutexLocker {
public:
    explicit VeskSimpleMutexLocker(VeskSimpleMutex& mutex) : m_mutex(&mutex) { m_mutex->lock(); }
    ~VeskSimpleMutexLocker() { m_mutex->unlock(); }
    VeskSimpleMutexLocker(const VeskSimpleMutexLocker&) = delete;
    VeskSimpleMutexLocker& operator=(const VeskSimpleMutexLocker&) = delete;

private:
    VeskSimpleMutex* m_mutex;
};

}  // namespace veskcore
