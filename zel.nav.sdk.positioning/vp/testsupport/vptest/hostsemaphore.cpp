// HostSemaphore: lock callbacks over a recursive mutex.
#include "vptest/hostsemaphore.h"

#include <pthread.h>

#include <stdexcept>

#include "utsem.h"

namespace vptest {

// Backs an engine semaphore with a recursive mutex by handing static callbacks to utSemCreate with
// this object as their lock data. Both lock slots get the same function, as do both unlock slots,
// so every take and release passes through one mutex and one pair of counters.
HostSemaphore::HostSemaphore(const utUtilities_t& utilities)
{
    if (utSemCreate(&m_hSem, &utilities, this, 0, nullptr, lock, lock, unlock, unlock, threadId, checkThreadId) !=
        0) {
        throw std::runtime_error("HostSemaphore: utSemCreate failed");
    }
}

HostSemaphore::~HostSemaphore()
{
    (void)utSemDestroy(m_hSem);
}

int HostSemaphore::lock(utSem_o*, void* pLockData, void*)
{
    auto* pSelf = static_cast<HostSemaphore*>(pLockData);
    // The exchange reads and disarms in one step, so an armed failure hits a single call. It
    // returns before the mutex and the count are touched, which keeps depth() balanced.
    const int iFail = pSelf->m_FailLock.exchange(0);
    if (iFail != 0) {
        return iFail;
    }
    pSelf->m_Mutex.lock();
    ++pSelf->m_Locks;
    return 0;
}

int HostSemaphore::unlock(utSem_o*, void* pLockData, void*)
{
    auto* pSelf = static_cast<HostSemaphore*>(pLockData);
    // Counted before the release, as lock() counts after the take, so both counters change only
    // while the mutex is held.
    ++pSelf->m_Unlocks;
    pSelf->m_Mutex.unlock();
    return 0;
}

int HostSemaphore::threadId(uintptr_t* pSlot)
{
    *pSlot = static_cast<uintptr_t>(pthread_self());
    return 0;
}

int HostSemaphore::checkThreadId(uintptr_t)
{
    return 0;
}

}  // namespace vptest
