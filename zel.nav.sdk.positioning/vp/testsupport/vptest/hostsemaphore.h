// HostSemaphore: an engine semaphore object (utSem_o) whose lock callbacks take a recursive
// mutex, as the positioning framework gives them, with counts of every callback.
#pragma once

#include <atomic>
#include <mutex>

#include "uttypes.h"

namespace vptest {

class HostSemaphore {
public:
    /// Creates the semaphore with the memory object of `pUtilities`.
    explicit HostSemaphore(const utUtilities_t& utilities);
    ~HostSemaphore();
    HostSemaphore(const HostSemaphore&) = delete;
    HostSemaphore& operator=(const HostSemaphore&) = delete;

    utSem_o* handle() const { return m_hSem; }

    int locks() const { return m_Locks.load(); }
    int unlocks() const { return m_Unlocks.load(); }
    /// Takes minus releases: 0 when every lock was given back.
    int depth() const { return m_Locks.load() - m_Unlocks.load(); }

    /// The next lock callback fails with this value (0: none fails).
    void failNextLock(int iResult) { m_FailLock.store(iResult); }

private:
    static int lock(utSem_o* hSem, void* pLockData, void* pAppData);
    static int unlock(utSem_o* hSem, void* pLockData, void* pAppData);
    static int threadId(uintptr_t* pSlot);
    static int checkThreadId(uintptr_t id);

    std::recursive_mutex m_Mutex;
    std::atomic<int> m_Locks{0};
    std::atomic<int> m_Unlocks{0};
    std::atomic<int> m_FailLock{0};
    utSem_o* m_hSem = nullptr;
};

}  // namespace vptest
