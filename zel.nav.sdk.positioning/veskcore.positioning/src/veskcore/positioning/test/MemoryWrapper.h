// MemoryWrapper: an I/O wrapper over a byte store in memory, in place of the key-value storage
// wrapper of the application; a write replaces the store when it is closed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "uterr.h"
#include "veskcore/positioning/IVeskIOWrapper.h"

namespace veskcore::test {

// Each open starts a working copy, on which reads, writes and seeks act. The store changes only
// when a write is closed, so a test may alter it between opens.
class MemoryWrapper : public IVeskIOWrapper {
public:
    explicit MemoryWrapper(std::string name = "memory") : m_Name(std::move(name)) {}
    ~MemoryWrapper() override = default;

    std::vector<std::uint8_t> store;
    /// Opens fail while set.
    bool failOpen = false;
    // Counts accepted opens only. A refused one is not counted, so opens and closes stay
    // comparable.
    int opens = 0;
    int closes = 0;

    bool attach(bool binary, const utUtilities_t& utilities) override { return createIO(binary, utilities); }
    bool detach() override
    {
        releaseIO();
        return true;
    }
    void flush() override {}
    std::string getFileName() const override { return m_Name; }

    int open(utIO_o*, Uint32 mode, Uint32) override
    {
        if (failOpen) {
            return UT_ERR_SET(nullptr, UT_ERR_TYPE_CALLBACK, UT_ERR_SEV_ERROR, UT_IO_BAD_APPDATA, "open refused");
        }
        ++opens;
        m_Mode = mode;
        m_Position = 0;
        // A write starts empty, and any other mode works on a copy of the store.
        m_Work = mode == UT_IO_MODE_WRITE ? std::vector<std::uint8_t>() : store;
        return 0;
    }
    int close(utIO_o*) override
    {
        ++closes;
        if (m_Mode == UT_IO_MODE_WRITE) {
            store = m_Work;
        }
        m_Mode = 0;
        return 0;
    }
    int read(utIO_o*, void* pBuffer, Uint32 size, Uint32 count) override
    {
        // Guards the division by size below.
        if (size == 0) {
            return 0;
        }
        // The position may lie past the end after a seek; without this test the unsigned
        // difference would wrap round.
        const std::size_t left = m_Position < m_Work.size() ? m_Work.size() - m_Position : 0;
        // Whole items only: with 10 bytes left and a size of 4, two items are copied and 2 bytes
        // stay unread.
        const std::size_t items = std::min<std::size_t>(count, left / size);
        if (items == 0) {
            return 0;
        }
        std::memcpy(pBuffer, m_Work.data() + m_Position, items * size);
        m_Position += items * size;
        return static_cast<int>(items);
    }
    int write(utIO_o*, const void* pData, Uint32 size, Uint32 count) override
    {
        const std::size_t n = static_cast<std::size_t>(size) * count;
        // Grows only when needed, so a write inside the data overwrites it. A gap left by a seek
        // past the end is filled with zeros.
        if (m_Work.size() < m_Position + n) {
            m_Work.resize(m_Position + n);
        }
        std::memcpy(m_Work.data() + m_Position, pData, n);
        m_Position += n;
        return static_cast<int>(count);
    }
    int setPosition(utIO_o*, Uint32 origin, Sint32 offset) override
    {
        // Any origin other than start and current counts from the end, so offset -2 on 10 bytes
        // gives 8.
        const long base = origin == UT_IO_SEEK_START ? 0
                          : origin == UT_IO_SEEK_CURRENT ? static_cast<long>(m_Position)
                                                         : static_cast<long>(m_Work.size());
        const long target = base + offset;
        // A refused seek leaves the position as it was. Targets past the end are accepted.
        if (target < 0) {
            return UT_ERR_SET(nullptr, UT_ERR_TYPE_CALLBACK, UT_ERR_SEV_ERROR, UT_IO_BAD_POSITION, nullptr);
        }
        m_Position = static_cast<std::size_t>(target);
        return 0;
    }
    int getPosition(utIO_o*, Sint32* pPosition) override
    {
        *pPosition = static_cast<Sint32>(m_Position);
        return 0;
    }
    int readToDelimiter(utIO_o*, void* pBuffer, Uint16 maximum, Uint8 delimiter) override
    {
        auto* out = static_cast<std::uint8_t*>(pBuffer);
        int n = 0;
        // Stops at the maximum, at the end of the data or after the delimiter, which is stored and
        // counted. No terminating zero is added.
        while (n < maximum && m_Position < m_Work.size()) {
            const std::uint8_t c = m_Work[m_Position++];
            out[n++] = c;
            if (c == delimiter) {
                break;
            }
        }
        return n;
    }

private:
    std::string m_Name;
    std::vector<std::uint8_t> m_Work;
    std::size_t m_Position = 0;
    Uint32 m_Mode = 0;
};

}  // namespace veskcore::test
