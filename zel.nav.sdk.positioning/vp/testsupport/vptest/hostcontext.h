// HostContext: what the positioning framework hands the engine: a utilities context (error list,
// memory object, object lock) and the second semaphore that sensor objects take as message lock.
#pragma once

#include <memory>
#include <string>

#include "uttypes.h"
#include "vptest/hostsemaphore.h"

namespace vptest {

class HostContext {
public:
    /// ui32MemoryLimit 0: no byte limit on the engine's memory object.
    explicit HostContext(uint32_t ui32MemoryLimit = 0);
    ~HostContext();
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    /// The context of vpSysCreate: error list, memory, object lock, no spare.
    const utUtilities_t& utilities() const { return m_Engine; }
    utUtilities_t* utilitiesPtr() { return &m_Engine; }
    HostSemaphore& objectLock() { return *m_pObjectLock; }
    HostSemaphore& messageLock() { return *m_pMessageLock; }
    utErrList_o* errorList() const { return m_Engine.hErrList; }

    /// Number of error records and the message of the newest ("" when none).
    int errorCount() const;
    std::string newestError() const;
    /// The error number (bits 0 to 15) of a negative code.
    static uint32_t numberOf(int32_t i32Code);

private:
    utUtilities_t m_Base{};
    utUtilities_t m_Engine{};
    std::unique_ptr<HostSemaphore> m_pObjectLock;
    std::unique_ptr<HostSemaphore> m_pMessageLock;
};

}  // namespace vptest
