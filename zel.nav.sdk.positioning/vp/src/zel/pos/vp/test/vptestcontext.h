// Test utilities of the engine over the shared test support: the host context with the engine's
// error printer installed, memory outputs and inputs, and a capture of unlisted errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uterr.h"
#include "vptest/hostcontext.h"
#include "vptest/memoryio.h"

namespace vp_test {

/// The engine's utilities (error list printed by the engine's printer, memory, object lock) and a
/// message lock.
struct VPTestContext {
    explicit VPTestContext(uint32_t ui32MemLimit = 0);

    vptest::HostContext host;
    const utUtilities_t& utilities;
    utMem_o* hMem;
    utErrList_o* hErr;
    vptest::HostSemaphore& objectLock;
    vptest::HostSemaphore& messageLock;
};

/// A memory-backed I/O object opened for writing; `strings` reads back the utIOWriteString items.
struct MemoryOutput {
    explicit MemoryOutput(const utUtilities_t* pUtilities, uint32_t ui32Capacity = 1 << 16);
    ~MemoryOutput();

    std::vector<std::string> strings() const;
    std::string bytes() const;

    vptest::MemoryIO io;
    utIO_o* hIO;
};

/// A memory-backed I/O object over given content, opened for reading.
struct MemoryInput {
    MemoryInput(const utUtilities_t* pUtilities, const std::string& content);
    ~MemoryInput();

    vptest::MemoryIO io;
    utIO_o* hIO;
};

/// Installs an I/O object as the engine error output for its lifetime.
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
