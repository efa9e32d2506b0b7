// RawMemBuffer: block life cycle and the bounded put and get operations.
#include "zel/pos/vp/rawmembuffer.h"

#include <cstring>

#include "utmemory.h"
#include "zel/pos/vp/vperrorhandling.h"

// Keeps one block with separate write and read positions, so building and parsing an image do not
// disturb each other. Typed puts and gets all go through Put and Get, which hold the bounds
// checks. Writing works without a block and then only counts, so a caller can measure first, call
// Create with the resulting size and repeat the same puts. Puts use the host's byte order; the
// swap setting affects multi-byte numeric gets only. Errors in puts and gets are not returned but
// read afterwards from Overflowed and ReadFailed.
RawMemBuffer::RawMemBuffer()
    : m_pBlock(nullptr), m_hMemory(nullptr), m_ui32WritePos(0), m_ui32ReadPos(0), m_ui32Capacity(0), m_ui8Swap(0),
      m_ui8ReadFailed(0)
{
}

// The block goes back to the memory object remembered in Create, so that object must outlive the
// buffer.
RawMemBuffer::~RawMemBuffer()
{
    (void)Free();
}

int RawMemBuffer::Create(const utUtilities_t* pUtilities, uint32_t ui32Count, uint32_t ui32Size)
{
    if (pUtilities == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NO_UTILITIES, "pUtilities NULL");
    }
    if (pUtilities->hMem == nullptr) {
        return VP_ERR_FAIL(pUtilities->hErrList, VP_ERR_NO_MEMORY, "hMemory NULL");
    }
    (void)Free();
    // The swap setting is not touched here, so it survives a new Create or Assign.
    m_ui32WritePos = 0;
    m_ui32ReadPos = 0;
    m_ui32Capacity = 0;
    m_ui8ReadFailed = 0;
    // Multiplied in 64 bits because 65536 x 65536 would wrap to 0 in 32 bits and pass the limit
    // check.
    const uint64_t ui64Bytes = static_cast<uint64_t>(ui32Count) * ui32Size;
    if (ui64Bytes > UINT32_MAX) {
        return VP_ERR_FAIL(pUtilities->hErrList, VP_ERR_RUNTIME_MEM, "utMemAlloc failed in vpSysCreate");
    }
    void* pBlock = nullptr;
    const int iResult = utMemAlloc(pUtilities->hMem, ui32Count, ui32Size, &pBlock);
    if (iResult < 0) {
        return VP_ERR_TRACE(pUtilities->hErrList, iResult, "utMemAlloc failed in vpSysCreate");
    }
    m_pBlock = static_cast<uint8_t*>(pBlock);
    m_hMemory = pUtilities->hMem;
    m_ui32Capacity = static_cast<uint32_t>(ui64Bytes);
    // A size of zero is allowed; the block pointer is then not handed to memset.
    if (m_ui32Capacity > 0) {
        std::memset(m_pBlock, 0, m_ui32Capacity);
    }
    return 0;
}

// The data must not lie in this buffer's own block, because Create frees that block before the
// copy. The copy bypasses Put, so the write position stays 0.
int RawMemBuffer::Assign(const utUtilities_t* pUtilities, const void* pData, uint32_t ui32Count)
{
    const int iResult = Create(pUtilities, 1, ui32Count);
    if (iResult < 0) {
        return iResult;
    }
    if (ui32Count > 0) {
        std::memcpy(m_pBlock, pData, ui32Count);
    }
    return 0;
}

int RawMemBuffer::Free()
{
    int iResult = 0;
    if (m_pBlock != nullptr) {
        iResult = utMemFree(m_hMemory, m_pBlock);
        iResult = iResult < 0 ? VP_ERR_TRACE(nullptr, iResult, "utMemFree failed") : 0;
    }
    // Cleared even when the free failed, so the block is not freed twice. Capacity and positions
    // keep their values.
    m_pBlock = nullptr;
    m_hMemory = nullptr;
    return iResult;
}

void RawMemBuffer::Reset()
{
    if (m_pBlock != nullptr) {
        std::memset(m_pBlock, 0, m_ui32Capacity);
    } else {
        // After Free the old capacity is still set; clearing it makes the buffer start again as a
        // pure counter.
        m_ui32Capacity = 0;
    }
    m_ui32WritePos = 0;
    m_ui32ReadPos = 0;
    m_ui8ReadFailed = 0;
}

uint32_t RawMemBuffer::Remaining() const
{
    // SetReadPosition accepts any value, so a position beyond the capacity must give 0 here
    // instead of wrapping.
    return m_ui32ReadPos < m_ui32Capacity ? m_ui32Capacity - m_ui32ReadPos : 0;
}

void RawMemBuffer::Put(const void* pValue, uint32_t ui32Width)
{
    // The position is tested before the subtraction: with capacity 10 and position 12, 10 - 12
    // would wrap to a huge free size.
    if (m_pBlock != nullptr && m_ui32WritePos <= m_ui32Capacity && ui32Width <= m_ui32Capacity - m_ui32WritePos) {
        std::memcpy(m_pBlock + m_ui32WritePos, pValue, ui32Width);
    }
    // Advances even if nothing was stored; puts of 4 and 2 bytes without a block leave the
    // position at 6.
    m_ui32WritePos += ui32Width;
}

void RawMemBuffer::Get(void* pValue, uint32_t ui32Width, bool bSwap)
{
    // A failed get leaves the read position alone: with 2 bytes left, GetUint32 yields 0, yet a
    // following GetUint16 still succeeds. The failure mark stays until Create or Reset, so one
    // check after a run of gets is enough.
    if (m_pBlock == nullptr || ui32Width > Remaining()) {
        std::memset(pValue, 0, ui32Width);
        m_ui8ReadFailed = 1;
        return;
    }
    std::memcpy(pValue, m_pBlock + m_ui32ReadPos, ui32Width);
    m_ui32ReadPos += ui32Width;
    if (bSwap && m_ui8Swap != 0) {
        auto* p = static_cast<uint8_t*>(pValue);
        // Reverses the value in place by exchanging outer pairs; 8 bytes take 4 exchanges.
        for (uint32_t i = 0; i < ui32Width / 2; ++i) {
            const uint8_t t = p[i];
            p[i] = p[ui32Width - 1 - i];
            p[ui32Width - 1 - i] = t;
        }
    }
}

void RawMemBuffer::PutUint8(uint8_t value) { Put(&value, sizeof value); }
void RawMemBuffer::PutUint16(uint16_t value) { Put(&value, sizeof value); }
void RawMemBuffer::PutInt16(int16_t value) { Put(&value, sizeof value); }
void RawMemBuffer::PutUint32(uint32_t value) { Put(&value, sizeof value); }
void RawMemBuffer::PutInt32(int32_t value) { Put(&value, sizeof value); }
void RawMemBuffer::PutFloat(float value) { Put(&value, sizeof value); }
void RawMemBuffer::PutDouble(double value) { Put(&value, sizeof value); }
void RawMemBuffer::PutBytes(const void* pData, uint32_t ui32Count) { Put(pData, ui32Count); }

uint8_t RawMemBuffer::GetUint8()
{
    uint8_t value;
    Get(&value, sizeof value, false);
    return value;
}

uint16_t RawMemBuffer::GetUint16()
{
    uint16_t value;
    Get(&value, sizeof value, true);
    return value;
}

int16_t RawMemBuffer::GetInt16()
{
    int16_t value;
    Get(&value, sizeof value, true);
    return value;
}

uint32_t RawMemBuffer::GetUint32()
{
    uint32_t value;
    Get(&value, sizeof value, true);
    return value;
}

int32_t RawMemBuffer::GetInt32()
{
    int32_t value;
    Get(&value, sizeof value, true);
    return value;
}

uint64_t RawMemBuffer::GetUint64()
{
    uint64_t value;
    Get(&value, sizeof value, true);
    return value;
}

double RawMemBuffer::GetDouble()
{
    // Any swap is done on the integer; memcpy then carries the bits over without a numeric
    // conversion.
    const uint64_t bits = GetUint64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void RawMemBuffer::GetBytes(void* pData, uint32_t ui32Count)
{
    // Raw bytes have no byte order, so they are never swapped.
    Get(pData, ui32Count, false);
}
