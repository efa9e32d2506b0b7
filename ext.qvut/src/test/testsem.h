// Test semaphore: re-entrant exclusive lock whose holder may also take the shared lock, plus a test context.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "uterr.h"
#include "utmemory.h"
#include "utsem.h"

namespace qvut_test {

// Lock state behind the semaphore's four lock functions; releases match takes one to one.
struct TestLock {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id writer;
    int writeDepth = 0;
    int writerReads = 0;
    std::map<std::thread::id, int> readers;
    // Call counts and failure injection for the tests.
    int readLocks = 0, writeLocks = 0, readUnlocks = 0, writeUnlocks = 0;
    int failReadLock = 0, failWriteLock = 0, failWriteUnlock = 0, failThreadId = 0;
    bool upgradeAttempted = false;

    bool Balanced();
};

int ReadLock(utSem_o *hSem, void *pLockData, void *pAppData);
int WriteLock(utSem_o *hSem, void *pLockData, void *pAppData);
int ReadUnlock(utSem_o *hSem, void *pLockData, void *pAppData);
int WriteUnlock(utSem_o *hSem, void *pLockData, void *pAppData);
int GetThreadId(uintptr_t *pSlot);
int CheckThreadId(uintptr_t id);

// The framework's arrangement: a base memory object, a semaphore over it, then the engine's memory
// object (tag 'd') and error list (4 records with traces) guarded by that semaphore.
struct TestContext {
    explicit TestContext(uint32_t ui32Limit = 0, bool bWithErrList = true, bool bWithSem = true);
    ~TestContext();
    TestContext(const TestContext &) = delete;
    TestContext &operator=(const TestContext &) = delete;

    TestLock lock;
    utMem_o *hBaseMem = nullptr;
    utSem_o *hSem = nullptr;
    utMem_o *hMem = nullptr;
    utErrList_o *hErr = nullptr;
    utUtilities_t base{};
    utUtilities_t engine{};
};

// Number field and sequence of a code.
uint32_t NumberOf(int32_t i32Code);
uint32_t SequenceOf(int32_t i32Code);
// Message of the newest record of an error list, "" when there is none.
std::string NewestMessage(utErrList_o *hErr);

}  // namespace qvut_test
