/*
 * Ties a mutex's lock to a scope. m_locked records whether this guard holds a lock level, and the
 * destructor, unlock() and relock() act by it, so repeated calls do nothing and a null guard stays
 * idle.
 */
#include "zel/common/system/MutexGuard.h"

#include <exception>

#include "zel/common/errors/AssertFatal.h"

namespace zel::common::system {

namespace {
constexpr const char* kGuardSource = "zel.common/src/zel/common/system/MutexGuard";
constexpr errors::FatalSite kUnlockErrorSite{kGuardSource, 49};
constexpr errors::FatalSite kUnlockUnknownSite{kGuardSource, 53};
}  // namespace

MutexGuard::MutexGuard(Mutex& m) : m_locked(true), m_mutex(&m)
{
    m_mutex->lock(Mutex::kBlock);
}

MutexGuard::MutexGuard(Mutex* m) : m_mutex(m)
{
    if (m_mutex != nullptr) {
        m_locked = true;
        m_mutex->lock(Mutex::kBlock);
    }
}

MutexGuard::~MutexGuard()
{
    if (!m_locked) {
        return;
    }
    try {
        m_mutex->unlock();
    } catch (const std::exception& e) {
        ASSERT_FATAL_AT(kUnlockErrorSite, "%s", e.what());
    } catch (...) {
        ASSERT_FATAL_AT(kUnlockUnknownSite, "Unknown exception");
    }
}

void MutexGuard::unlock()
{
    if (m_mutex != nullptr && m_locked) {
        m_mutex->unlock();
        m_locked = false;
    }
}

void MutexGuard::relock()
{
    if (m_mutex != nullptr && !m_locked) {
        m_mutex->lock(Mutex::kBlock);
        // Set after the lock succeeds: if lock() throws, the destructor must not release a level
        // it never took.
        m_locked = true;
    }
}

}  // namespace zel::common::system
