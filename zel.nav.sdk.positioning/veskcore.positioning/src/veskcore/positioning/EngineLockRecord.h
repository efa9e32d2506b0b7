// The readers-writer lock behind one engine semaphore object (utSem_o) of the positioning tool.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "uttypes.h"
#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

/// Re-entrant for one thread in both nestings: the exclusive holder may take the shared side and
/// a lone reader the exclusive one; the shared side is free once its last reader has left, on
/// whichever thread. A release by a thread that does not hold the lock fails and changes nothing.
class EngineLockRecord {
public:
    /// The number of the error a failed lock operation returns (a callback error of the utility
    /// library's semaphore range).
    static constexpr Uint16 kLockFailed = 0x4A07;

    EngineLockRecord() = default;
    EngineLockRecord(const EngineLockRecord&) = delete;
    EngineLockRecord& operator=(const EngineLockRecord&) = delete;

    /// A semaphore object over this record, made in the creating context; 0 or the library's code.
    int32_t createSemaphore(utSem_o** phSem, const utUtilities_t& creating);

    int readLock();
    int readUnlock();
    int writeLock();
    int writeUnlock();

    /// Readers registered now (all threads).
    Sint32 readerCount() const;
    /// Resets the shared side; only while nobody holds the lock.
    void resetReaders();

private:
    static int readLockCallback(utSem_o* hSem, void* pLockData, void* pAppData);
    static int readUnlockCallback(utSem_o* hSem, void* pLockData, void* pAppData);
    static int writeLockCallback(utSem_o* hSem, void* pLockData, void* pAppData);
    static int writeUnlockCallback(utSem_o* hSem, void* pLockData, void* pAppData);
    static int threadIdCallback(uintptr_t* pSlot);
    static int checkThreadIdCallback(uintptr_t id);
    static int failure(const char* text);

    /// Readers other than the calling thread.
    bool othersRead(std::thread::id self) const;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::map<std::thread::id, Sint32> m_Readers;
    Sint32 m_ReaderCount = 0;
    std::thread::id m_Writer;
    Sint32 m_WriterDepth = 0;
};

}  // namespace veskcore
