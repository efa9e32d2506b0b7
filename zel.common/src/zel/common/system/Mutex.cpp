/*
 * Wraps a recursive POSIX mutex: the thread that holds it may lock it again, and each lock needs
 * its own unlock before another thread gets in. Creation, lock and unlock errors are printed and
 * thrown through throwLockError, while the destructor turns a failure into a fatal report.
 */
#include "zel/common/system/Mutex.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include "zel/common/errors/AssertFatal.h"
#include "zel/common/system/SystemError.h"

namespace zel::common::system {

namespace {
const char* const kCreateFailed = "Failed to create mutex: ";
const char* const kDestroyFailed = "Failed to destroy mutex: ";
const char* const kAcquireFailed = "Failed to aquire mutex: ";
const char* const kReleaseFailed = "Failed to release mutex: ";

constexpr const char* kSource = "zel.common/src/zel/common/system/Mutex";
constexpr errors::FatalSite kDestroyErrorSite{kSource, 31};
constexpr errors::FatalSite kDestroyUnknownSite{kSource, 35};
constexpr errors::FatalSite kUnknownModeSite{kSource, 51};
}  // namespace

Mutex::Mutex()
{
    std::memset(&m_mutex, 0, sizeof(m_mutex));
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc != 0) {
        throwLockError(kCreateFailed, rc);
    }
    rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0) {
        rc = pthread_mutex_init(&m_mutex, &attr);
    }
    // Reached by a failed settype as well as a failed init; either way no mutex exists yet, so
    // just the attribute is released.
    if (rc != 0) {
        pthread_mutexattr_destroy(&attr);
        throwLockError(kCreateFailed, rc);
    }
    rc = pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        // The mutex already exists here, and no destructor runs after a throwing constructor.
        pthread_mutex_destroy(&m_mutex);
        throwLockError(kCreateFailed, rc);
    }
}

Mutex::~Mutex()
{
    try {
        const int rc = pthread_mutex_destroy(&m_mutex);
        if (rc != 0) {
            throwLockError(kDestroyFailed, rc);
        }
    } catch (const std::exception& e) {
        // An exception must not leave a destructor, so the error ends here.
        ASSERT_FATAL_AT(kDestroyErrorSite, "%s", e.what());
    } catch (...) {
        ASSERT_FATAL_AT(kDestroyUnknownSite, "Unknown exception!");
    }
}

bool Mutex::lock(std::uint32_t mode)
{
    if (mode == kBlock) {
        const int rc = pthread_mutex_lock(&m_mutex);
        if (rc != 0) {
            throwLockError(kAcquireFailed, rc);
        }
        return true;
    }
    if (mode == kTry) {
        const int rc = pthread_mutex_trylock(&m_mutex);
        // Busy means that another thread holds it and is an answer, not an error; the owner's own
        // try succeeds and adds a level.
        if (rc == EBUSY) {
            return false;
        }
        if (rc != 0) {
            throwLockError(kAcquireFailed, rc);
        }
        return true;
    }
    ASSERT_FATAL_AT(kUnknownModeSite, "Unknown lock mode!");
}

void Mutex::unlock()
{
    const int rc = pthread_mutex_unlock(&m_mutex);
    if (rc != 0) {
        throwLockError(kReleaseFailed, rc);
    }
}

}  // namespace zel::common::system
