// UtSemGuard: holds the engine's object lock (a utility semaphore) for one scope; with
// UT_SEM_GUARD_OR_RETURN the start of a locked operation that returns when the lock is not taken.
#pragma once

#include <cstdint>

#include "uttypes.h"

class UtSemGuard {
public:
    /// Takes the lock; a null semaphore means no locking. Failures are traced with the two texts
    /// (by default "utSemObjectLock Failed" and "utSemObjectUnLock Failed").
    UtSemGuard(utSem_o* hSem, utErrList_o* hErrList, const char* pszLockText = nullptr,
               const char* pszUnlockText = nullptr);
    /// Releases the lock when it is still held; a failing release is traced.
    ~UtSemGuard();

    UtSemGuard(const UtSemGuard&) = delete;
    UtSemGuard& operator=(const UtSemGuard&) = delete;

    /// Result of the take: 0 locked, 1 nothing to lock, negative on failure.
    int32_t lockResult() const { return m_i32Lock; }
    bool failed() const { return m_i32Lock < 0; }
    /// The traced failure code of the take.
    int code() const { return m_i32Lock; }
    /// Releases now; returns iResult, or the release failure when iResult is not negative.
    int release(int iResult);

private:
    utSem_o* m_hSem;
    utErrList_o* m_hErrList;
    const char* m_pszUnlockText;
    int32_t m_i32Lock;
    bool m_bHeld;
};

/// Declares `guard` holding `hSem` for the rest of the scope; a failed take returns its traced code
/// from the enclosing operation.
#define UT_SEM_GUARD_OR_RETURN(guard, hSem, hErrList) \
    UtSemGuard guard((hSem), (hErrList));             \
    if (guard.failed()) {                             \
        return guard.code();                          \
    }                                                 \
    static_assert(true, "")

