// MemoryIO and FileIO over the utility library's two callback sets.
#include "vptest/memoryio.h"

#include <algorithm>
#include <stdexcept>

namespace vptest {

namespace {

// Presents a memory buffer or a file as an engine I/O handle by pairing one of the library's
// callback sets with an application structure those callbacks work on. MemoryIO reads and replaces
// its content through the pointers in that structure, without going through the handle. Creation
// throws on failure, so a constructed object has a handle.
constexpr uint32_t kFileType = 2;

utIO_o* createIO(const utUtilities_t& utilities, const utIOCallBacks_t* pCallBacks, void* pApp)
{
    utIO_o* hIO = nullptr;
    if (utIOCreate(&hIO, &utilities, pCallBacks, kFileType, UT_IO_DATA_BINARY, pApp) != 0) {
        throw std::runtime_error("utIOCreate failed");
    }
    return hIO;
}

}  // namespace

MemoryIO::MemoryIO(const utUtilities_t& utilities, uint32_t ui32Capacity) : m_Buffer(ui32Capacity)
{
    m_App.ui32Capacity = ui32Capacity;
    // The buffer is sized once and never resized, so the pointers into it stay valid.
    m_App.pBase = m_Buffer.data();
    m_hIO = createIO(utilities, &utIOMemCallBacks, &m_App);
}

MemoryIO::~MemoryIO()
{
    (void)utIODestroy(m_hIO);
}

std::vector<uint8_t> MemoryIO::content() const
{
    // The end mark is null until something sets it, and that counts as empty.
    if (m_App.pEnd == nullptr) {
        return {};
    }
    const uint8_t* pBegin = m_Buffer.data();
    return std::vector<uint8_t>(pBegin, static_cast<const uint8_t*>(m_App.pEnd));
}

std::string MemoryIO::text() const
{
    const std::vector<uint8_t> bytes = content();
    return std::string(bytes.begin(), bytes.end());
}

void MemoryIO::setContent(const std::vector<uint8_t>& bytes)
{
    // Longer input is cut: 20 bytes into a capacity of 16 keep the first 16.
    const size_t n = std::min(bytes.size(), m_Buffer.size());
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), m_Buffer.begin());
    // Bytes of an earlier, longer content stay in the buffer, but the end mark hides them from
    // content().
    m_App.pEnd = m_Buffer.data() + n;
    m_App.pCursor = m_Buffer.data();
}

void MemoryIO::clear()
{
    m_App.pEnd = m_Buffer.data();
    m_App.pCursor = m_Buffer.data();
}

FileIO::FileIO(const utUtilities_t& utilities, const std::string& path) : m_Path(path)
{
    // Points into m_Path, the object's own copy, so the caller's string may go away.
    m_App.pszPath = m_Path.c_str();
    m_hIO = createIO(utilities, &utIOFileCallBacks, &m_App);
}

FileIO::~FileIO()
{
    (void)utIOClose(m_hIO);
    (void)utIODestroy(m_hIO);
}

}  // namespace vptest
