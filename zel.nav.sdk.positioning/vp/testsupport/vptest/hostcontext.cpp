// HostContext: the framework's arrangement of memory objects, locks and error list.
#include "vptest/hostcontext.h"

#include <stdexcept>

#include "uterr.h"
#include "utmemory.h"

namespace vptest {

namespace {

// Builds two utilities contexts, one on the other: a base that supplies memory for the two
// semaphores, and the engine context, which has its own memory object, the first semaphore as
// lock, and the error list. Each step needs the result of the one before, and the constructor
// throws at the first that fails. Teardown runs in the opposite order.
constexpr char kBaseTag = 1;
constexpr char kEngineTag = 'd';
constexpr uint32_t kErrorRecords = 64;

void require(int32_t i32Result, const char* pszWhat)
{
    if (i32Result < 0) {
        throw std::runtime_error(std::string("HostContext: ") + pszWhat + " failed");
    }
}

}  // namespace

HostContext::HostContext(uint32_t ui32MemoryLimit)
{
    require(utMemCreate(&m_Base.hMem, &m_Base, nullptr, kBaseTag, 0, utMemDefaultAlloc, utMemDefaultFree, nullptr,
                        nullptr),
            "base memory");
    // Both semaphores are made from the base context, so they exist before the engine's memory
    // object and do not count against its byte limit.
    m_pObjectLock = std::make_unique<HostSemaphore>(m_Base);
    m_pMessageLock = std::make_unique<HostSemaphore>(m_Base);
    m_Engine.hSem = m_pObjectLock->handle();
    require(utMemCreate(&m_Engine.hMem, &m_Engine, nullptr, kEngineTag, ui32MemoryLimit, utMemDefaultAlloc,
                        utMemDefaultFree, nullptr, nullptr),
            "engine memory");
    // Comes last because it is created with the engine context, whose memory and lock must be in
    // place.
    require(utErrCreate(&m_Engine.hErrList, &m_Engine, kErrorRecords, 1), "error list");
}

HostContext::~HostContext()
{
    (void)utErrDestroy(m_Engine.hErrList);
    (void)utMemDestroy(m_Engine.hMem);
    // Reset by hand: left to member destruction, the semaphores would outlive the base memory they
    // were created from.
    m_pMessageLock.reset();
    m_pObjectLock.reset();
    (void)utMemDestroy(m_Base.hMem);
}

int HostContext::errorCount() const
{
    return utErrGetCount(m_Engine.hErrList);
}

std::string HostContext::newestError() const
{
    int32_t i32Code = 0;
    // Position 0 gives a code, and the record is then looked up by that code; a failure on the way
    // yields the empty string.
    if (utErrGetCount(m_Engine.hErrList) <= 0 || utErrGetCode(m_Engine.hErrList, 0, &i32Code) < 0) {
        return "";
    }
    utErrRecord_t* pRecord = nullptr;
    if (utErrGetRecord(m_Engine.hErrList, i32Code, &pRecord) < 0 || pRecord->pszMessage == nullptr) {
        return "";
    }
    return pRecord->pszMessage;
}

uint32_t HostContext::numberOf(int32_t i32Code)
{
    // Negating as unsigned is defined even for the smallest int32_t. For example, -65541 becomes
    // 65541, whose low 16 bits are 5.
    return (0u - static_cast<uint32_t>(i32Code)) & 0xFFFFu;
}

}  // namespace vptest
