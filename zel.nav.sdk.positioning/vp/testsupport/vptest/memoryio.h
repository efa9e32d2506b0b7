// MemoryIO and FileIO: engine I/O objects (utIO_o) over a memory buffer or a file, for the
// engine's runtime images, record files and error output in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utiocb.h"

namespace vptest {

class MemoryIO {
public:
    /// A buffer of ui32Capacity bytes, made with the memory object of `utilities`.
    MemoryIO(const utUtilities_t& utilities, uint32_t ui32Capacity);
    ~MemoryIO();
    MemoryIO(const MemoryIO&) = delete;
    MemoryIO& operator=(const MemoryIO&) = delete;

    utIO_o* handle() const { return m_hIO; }

    /// The bytes written so far (up to the end mark).
    std::vector<uint8_t> content() const;
    std::string text() const;
    /// Replaces the content (cut at the capacity); the next open reads it from the start.
    void setContent(const std::vector<uint8_t>& bytes);
    void clear();

private:
    std::vector<uint8_t> m_Buffer;
    utIOMemApp_t m_App{};
    utIO_o* m_hIO = nullptr;
};

class FileIO {
public:
    /// An I/O object over the file at `path` (opened by utIOOpen).
    FileIO(const utUtilities_t& utilities, const std::string& path);
    ~FileIO();
    FileIO(const FileIO&) = delete;
    FileIO& operator=(const FileIO&) = delete;

    utIO_o* handle() const { return m_hIO; }
    const std::string& path() const { return m_Path; }

private:
    std::string m_Path;
    utIOFileApp_t m_App{};
    utIO_o* m_hIO = nullptr;
};

}  // namespace vptest
