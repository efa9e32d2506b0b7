// Test utilities of the engine: a utilities context over a recursive-mutex semaphore, a message
// lock, a memory-backed output that collects written lines, and a capture of unlisted errors.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "uterr.h"
#include "utiocb.h"
#include "utmemory.h"
#include "utsem.h"

namespace vp_test {

/// A host semaphore: a recursive mutex, with counts of the takes and releases.
struct HostSem {
    HostSem(const utUtilities_t* pBase);
    ~HostSem();
    HostSem(const HostSem&) = delete;
    HostSem& operator=(const HostSem&) = delete;

    std::recursive_mutex mutex;
    int locks = 0;
    int unlocks = 0;
    utSem_o* hSem = nullptr;
};

/// The engine's utilities: memory object, error list (with the engine's printer unless
/// bPrinter is false), object lock; plus a separate message lock.
struct VPTestContext {
    explicit VPTestContext(uint32_t ui32MemLimit = 0, bool bWithErrList = true);
    ~VPTestContext();
    VPTestContext(const VPTestContext&) = delete;
    VPTestContext& operator=(const VPTestContext&) = delete;

    utMem_o* hBaseMem = nullptr;
    utUtilities_t base{};
    HostSem* objectLock = nullptr;
    HostSem* messageLock = nullptr;
    utMem_o* hMem = nullptr;
    utErrList_o* hErr = nullptr;
    utUtilities_t utilities{};
};

/// A memory-backed I/O object opened for writing; `strings` reads back the utIOWriteString items.
struct MemoryOutput {
    explicit MemoryOutput(const utUtilities_t* pUtilities, uint32_t ui32Capacity = 1 << 16);
    ~MemoryOutput();
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;

    std::vector<std::string> strings() const;
    std::string bytes() const;

    std::vector<unsigned char> buffer;
    utIOMemApp_t app{};
    utIO_o* hIO = nullptr;
};

/// A memory-backed I/O object over given content, opened for reading.
struct MemoryInput {
    MemoryInput(const utUtilities_t* pUtilities, std::string content);
    ~MemoryInput();
    MemoryInput(const MemoryInput&) = delete;
    MemoryInput& operator=(const MemoryInput&) = delete;

    std::string text;
    utIOMemApp_t app{};
    utIO_o* hIO = nullptr;
};

/// Installs `output` as the engine error output for its lifetime.
struct ErrorOutputGuard {
    explicit ErrorOutputGuard(utIO_o* hIO);
    ~ErrorOutputGuard();
};

/// Collects the errors raised without an error list while alive (single-threaded tests only).
struct UnlistedErrors {
    UnlistedErrors();
    ~UnlistedErrors();
    struct Entry {
        int32_t code;
        std::string file;
        std::string text;
    };
    static std::vector<Entry>& entries();
};

/// Number field of a code.
uint32_t NumberOf(int32_t i32Code);
/// Severity field of a code.
uint32_t SeverityOf(int32_t i32Code);

}  // namespace vp_test
