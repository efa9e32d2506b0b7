// Test utilities of the engine.
#include "vptestcontext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <pthread.h>

#include "utio.h"
#include "zel/pos/vp/vperrorhandling.h"

namespace vp_test {

namespace {

int lockSem(utSem_o*, void* pLockData, void*)
{
    auto* sem = static_cast<HostSem*>(pLockData);
    sem->mutex.lock();
    ++sem->locks;
    return 0;
}

int unlockSem(utSem_o*, void* pLockData, void*)
{
    auto* sem = static_cast<HostSem*>(pLockData);
    ++sem->unlocks;
    sem->mutex.unlock();
    return 0;
}

int threadId(uintptr_t* pSlot)
{
    *pSlot = static_cast<uintptr_t>(pthread_self());
    return 0;
}

int checkThreadId(uintptr_t)
{
    return 0;
}

void collectUnlisted(const utErrRecord_t* pRecord)
{
    UnlistedErrors::entries().push_back({pRecord->i32Code, pRecord->pszFile != nullptr ? pRecord->pszFile : "",
                                         pRecord->pszMessage != nullptr ? pRecord->pszMessage : ""});
}

}  // namespace

HostSem::HostSem(const utUtilities_t* pBase)
{
    EXPECT_EQ(0, utSemCreate(&hSem, pBase, this, 0, nullptr, lockSem, lockSem, unlockSem, unlockSem, threadId,
                             checkThreadId));
}

HostSem::~HostSem()
{
    EXPECT_EQ(locks, unlocks);
    EXPECT_EQ(0, utSemDestroy(hSem));
}

VPTestContext::VPTestContext(uint32_t ui32MemLimit, bool bWithErrList)
{
    EXPECT_EQ(0, utMemCreate(&hBaseMem, &base, nullptr, 1, 0, utMemDefaultAlloc, utMemDefaultFree, nullptr, nullptr));
    base.hMem = hBaseMem;
    objectLock = new HostSem(&base);
    messageLock = new HostSem(&base);
    utilities.hSem = objectLock->hSem;
    EXPECT_EQ(0, utMemCreate(&hMem, &utilities, nullptr, 'd', ui32MemLimit, utMemDefaultAlloc, utMemDefaultFree,
                             nullptr, nullptr));
    utilities.hMem = hMem;
    if (bWithErrList) {
        EXPECT_EQ(0, utErrCreate(&hErr, &utilities, 32, 1));
        EXPECT_EQ(0, utErrSetCallback(hErr, vpErrorCallback));
        utilities.hErrList = hErr;
    }
}

VPTestContext::~VPTestContext()
{
    if (hErr != nullptr) {
        EXPECT_EQ(0, utErrDestroy(hErr));
    }
    EXPECT_GE(utMemDestroy(hMem), 0);
    delete messageLock;
    delete objectLock;
    EXPECT_EQ(0, utMemDestroy(hBaseMem));
}

MemoryOutput::MemoryOutput(const utUtilities_t* pUtilities, uint32_t ui32Capacity) : buffer(ui32Capacity)
{
    app.pBase = buffer.data();
    app.ui32Capacity = ui32Capacity;
    EXPECT_EQ(0, utIOCreate(&hIO, pUtilities, &utIOMemCallBacks, 2, UT_IO_DATA_BINARY, &app));
    EXPECT_EQ(0, utIOOpen(hIO, UT_IO_MODE_WRITE));
}

MemoryOutput::~MemoryOutput()
{
    EXPECT_EQ(0, utIOClose(hIO));
    EXPECT_EQ(0, utIODestroy(hIO));
}

std::string MemoryOutput::bytes() const
{
    const unsigned char* pEnd = app.pEnd != nullptr ? app.pEnd : app.pBase;
    return std::string(reinterpret_cast<const char*>(app.pBase), static_cast<size_t>(pEnd - app.pBase));
}

std::vector<std::string> MemoryOutput::strings() const
{
    const std::string all = bytes();
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos + 2 <= all.size()) {
        uint16_t len = 0;
        std::memcpy(&len, all.data() + pos, 2);
        pos += 2;
        out.push_back(all.substr(pos, len));
        pos += len;
    }
    return out;
}

MemoryInput::MemoryInput(const utUtilities_t* pUtilities, std::string content) : text(std::move(content))
{
    app.pBase = reinterpret_cast<unsigned char*>(&text[0]);
    app.ui32Capacity = static_cast<uint32_t>(text.size() + 1);
    app.pEnd = app.pBase + text.size();
    EXPECT_EQ(0, utIOCreate(&hIO, pUtilities, &utIOMemCallBacks, 2, UT_IO_DATA_BINARY, &app));
    EXPECT_EQ(0, utIOOpen(hIO, UT_IO_MODE_READ));
}

MemoryInput::~MemoryInput()
{
    EXPECT_EQ(0, utIOClose(hIO));
    EXPECT_EQ(0, utIODestroy(hIO));
}

ErrorOutputGuard::ErrorOutputGuard(utIO_o* hIO)
{
    engineErrorOutputHandle.store(hIO);
}

ErrorOutputGuard::~ErrorOutputGuard()
{
    engineErrorOutputHandle.store(nullptr);
}

UnlistedErrors::UnlistedErrors()
{
    entries().clear();
    utErrSetGlobalCallback(collectUnlisted);
}

UnlistedErrors::~UnlistedErrors()
{
    utErrSetGlobalCallback(nullptr);
    entries().clear();
}

std::vector<UnlistedErrors::Entry>& UnlistedErrors::entries()
{
    static std::vector<Entry> s_entries;
    return s_entries;
}

uint32_t NumberOf(int32_t i32Code)
{
    return static_cast<uint32_t>(-i32Code) & 0xFFFFu;
}

uint32_t SeverityOf(int32_t i32Code)
{
    return (static_cast<uint32_t>(-i32Code) >> 29) & 0x3u;
}

}  // namespace vp_test
