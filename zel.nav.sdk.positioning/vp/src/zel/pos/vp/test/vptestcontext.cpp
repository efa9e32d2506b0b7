// Test utilities of the engine.
#include "vptestcontext.h"

#include <gtest/gtest.h>

#include <cstring>

#include "utio.h"
#include "zel/pos/vp/vperrorhandling.h"

namespace vp_test {

namespace {

// Runs as the global error callback. The record's texts are copied into strings the entry owns,
// and a null file or message becomes an empty string, so tests can compare entries without null
// checks.
void collectUnlisted(const utErrRecord_t* pRecord)
{
    UnlistedErrors::entries().push_back({pRecord->i32Code, pRecord->pszFile != nullptr ? pRecord->pszFile : "",
                                         pRecord->pszMessage != nullptr ? pRecord->pszMessage : ""});
}

}  // namespace

// The references and handles point into host, so host must stay the first member declared: members
// are built in declaration order, whatever the order in this list.
VPTestContext::VPTestContext(uint32_t ui32MemLimit)
    : host(ui32MemLimit), utilities(host.utilities()), hMem(utilities.hMem), hErr(utilities.hErrList),
      objectLock(host.objectLock()), messageLock(host.messageLock())
{
    EXPECT_EQ(0, utErrSetCallback(hErr, vpErrorCallback));
}

MemoryOutput::MemoryOutput(const utUtilities_t* pUtilities, uint32_t ui32Capacity)
    : io(*pUtilities, ui32Capacity), hIO(io.handle())
{
    EXPECT_EQ(0, utIOOpen(hIO, UT_IO_MODE_WRITE));
}

MemoryOutput::~MemoryOutput()
{
    // Runs before the member io is destroyed, so the handle is still valid when it is closed.
    EXPECT_EQ(0, utIOClose(hIO));
}

std::string MemoryOutput::bytes() const
{
    const std::vector<uint8_t> content = io.content();
    return std::string(content.begin(), content.end());
}

// Each item is a two-byte length in host byte order followed by that many characters. On a
// little-endian host the bytes 02 00 4F 4B give "OK". A single trailing byte is ignored, and an
// item cut short yields what is there.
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

MemoryInput::MemoryInput(const utUtilities_t* pUtilities, const std::string& content)
    : io(*pUtilities, static_cast<uint32_t>(content.size() + 1)), hIO(io.handle())
{
    io.setContent(std::vector<uint8_t>(content.begin(), content.end()));
    EXPECT_EQ(0, utIOOpen(hIO, UT_IO_MODE_READ));
}

MemoryInput::~MemoryInput()
{
    EXPECT_EQ(0, utIOClose(hIO));
}

// Stores the handle without owning it. Guards do not nest: the end of an inner one leaves no error
// output at all.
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
    return vptest::HostContext::numberOf(i32Code);
}

// Negates in unsigned arithmetic, which is defined even for the smallest int32_t, then takes bits
// 29 and 30. The code -0x20000005 gives 1.
uint32_t SeverityOf(int32_t i32Code)
{
    return ((0u - static_cast<uint32_t>(i32Code)) >> 29) & 0x3u;
}

}  // namespace vp_test
