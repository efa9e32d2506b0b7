/*
 * Guards one lock record with a single mutex and one condition variable: a map counts the shared
 * holds per thread, m_ReaderCount is their sum, and m_Writer with m_WriterDepth describes the
 * exclusive holder. createSemaphore hands the record to the library as lock data, and the static
 * callbacks cast that pointer back and call the matching member. A lock call waits until the state
 * allows it, and an unlock call changes the state and wakes the waiters. Failures come back as
 * error codes, with 0 for success.
 */
#include "veskcore/positioning/EngineLockRecord.h"

#include <pthread.h>

#include <system_error>

#include "uterr.h"
#include "utsem.h"

namespace veskcore {

namespace {

const char* const kUnlockNotHeld = "lock released by a thread that does not hold it";
const char* const kMutexFailed = "lock record mutex failed";

}  // namespace

// The record itself is the lock data, so it must outlive the semaphore object. The library takes
// both lock callbacks before both unlock callbacks.
int32_t EngineLockRecord::createSemaphore(utSem_o** phSem, const utUtilities_t& creating)
{
    return utSemCreate(phSem, &creating, this, 0, nullptr, readLockCallback, writeLockCallback, readUnlockCallback,
                       writeUnlockCallback, threadIdCallback, checkThreadIdCallback);
}

int EngineLockRecord::failure(const char* text)
{
    return UT_ERR_SET(nullptr, UT_ERR_TYPE_CALLBACK, UT_ERR_SEV_ERROR, kLockFailed, text);
}

bool EngineLockRecord::othersRead(std::thread::id self) const
{
    const auto own = m_Readers.find(self);
    const Sint32 ownCount = own != m_Readers.end() ? own->second : 0;
    // With 3 holds in total and 2 of them its own, the caller sees another reader; with 2 and 2 it
    // is the lone reader and may go exclusive.
    return m_ReaderCount > ownCount;
}

int EngineLockRecord::readLock()
{
    try {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Only an exclusive holder on another thread blocks here; a thread waiting for the
        // exclusive side does not hold back new readers.
        m_Changed.wait(lock, [&] { return m_WriterDepth == 0 || m_Writer == self; });
        ++m_Readers[self];
        ++m_ReaderCount;
        return 0;
    } catch (const std::system_error&) {
        return failure(kMutexFailed);
    }
}

int EngineLockRecord::readUnlock()
{
    try {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(m_Mutex);
        auto it = m_Readers.find(self);
        if (it == m_Readers.end()) {
            return failure(kUnlockNotHeld);
        }
        // The entry goes with its last hold, so a further unlock by this thread finds nothing and
        // fails instead of counting below zero.
        if (--it->second == 0) {
            m_Readers.erase(it);
        }
        --m_ReaderCount;
        lock.unlock();
        // Wakes all waiters because they wait on different conditions; each checks its own again
        // under the mutex.
        m_Changed.notify_all();
        return 0;
    } catch (const std::system_error&) {
        return failure(kMutexFailed);
    }
}

int EngineLockRecord::writeLock()
{
    try {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(m_Mutex);
        // A nested request must return before the wait, which needs depth 0 and would otherwise
        // wait for this very thread.
        if (m_WriterDepth > 0 && m_Writer == self) {
            ++m_WriterDepth;
            return 0;
        }
        m_Changed.wait(lock, [&] { return m_WriterDepth == 0 && !othersRead(self); });
        m_Writer = self;
        m_WriterDepth = 1;
        return 0;
    } catch (const std::system_error&) {
        return failure(kMutexFailed);
    }
}

int EngineLockRecord::writeUnlock()
{
    try {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (m_WriterDepth == 0 || m_Writer != std::this_thread::get_id()) {
            return failure(kUnlockNotHeld);
        }
        // Only the outermost release frees the exclusive side. Shared holds the thread took
        // meanwhile stay in m_Readers.
        if (--m_WriterDepth == 0) {
            m_Writer = std::thread::id();
        }
        lock.unlock();
        m_Changed.notify_all();
        return 0;
    } catch (const std::system_error&) {
        return failure(kMutexFailed);
    }
}

Sint32 EngineLockRecord::readerCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ReaderCount;
}

void EngineLockRecord::resetReaders()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Readers.clear();
    m_ReaderCount = 0;
}

int EngineLockRecord::readLockCallback(utSem_o*, void* pLockData, void*)
{
    return static_cast<EngineLockRecord*>(pLockData)->readLock();
}

int EngineLockRecord::readUnlockCallback(utSem_o*, void* pLockData, void*)
{
    return static_cast<EngineLockRecord*>(pLockData)->readUnlock();
}

int EngineLockRecord::writeLockCallback(utSem_o*, void* pLockData, void*)
{
    return static_cast<EngineLockRecord*>(pLockData)->writeLock();
}

int EngineLockRecord::writeUnlockCallback(utSem_o*, void* pLockData, void*)
{
    return static_cast<EngineLockRecord*>(pLockData)->writeUnlock();
}

int EngineLockRecord::threadIdCallback(uintptr_t* pSlot)
{
    *pSlot = static_cast<uintptr_t>(pthread_self());
    return 0;
}

int EngineLockRecord::checkThreadIdCallback(uintptr_t id)
{
    // Returns 0 when the id is the calling thread's, as stored by threadIdCallback, and 1
    // otherwise.
    return static_cast<uintptr_t>(pthread_self()) != id ? 1 : 0;
}

}  // namespace veskcore
