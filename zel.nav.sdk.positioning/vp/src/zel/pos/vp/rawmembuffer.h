// RawMemBuffer: the in-memory byte buffer in which runtime images are built and parsed.
#pragma once

#include <cstdint>

#include "uttypes.h"

/// A buffer without a block only counts: every Put advances the write position, so a first
/// pass yields the size of a payload. A Put that does not fit stores nothing but still advances.
/// A Get that would pass the capacity yields 0 and marks the buffer (`ReadFailed`).
class RawMemBuffer {
public:
    RawMemBuffer();
    virtual ~RawMemBuffer();

    RawMemBuffer(const RawMemBuffer&) = delete;
    RawMemBuffer& operator=(const RawMemBuffer&) = delete;

    /// Allocates count x size zeroed bytes from the utilities' memory object (freeing a previous
    /// block first); on failure the buffer has no block.
    int Create(const utUtilities_t* pUtilities, uint32_t ui32Count, uint32_t ui32Size);
    /// Returns the block to its memory object.
    int Free();
    /// Zeroes the block and rewinds both positions; without a block, clears the capacity too.
    void Reset();

    void PutUint8(uint8_t value);
    void PutUint16(uint16_t value);
    void PutInt16(int16_t value);
    void PutUint32(uint32_t value);
    void PutInt32(int32_t value);
    void PutFloat(float value);
    void PutDouble(double value);
    /// Puts `ui32Count` raw bytes (ids, texts).
    void PutBytes(const void* pData, uint32_t ui32Count);

    uint8_t GetUint8();
    uint16_t GetUint16();
    int16_t GetInt16();
    uint32_t GetUint32();
    int32_t GetInt32();
    uint64_t GetUint64();
    /// The next 8 bytes (swapped like GetUint64) as a double.
    double GetDouble();
    /// Copies `ui32Count` raw bytes; zeros and the failure mark when they pass the capacity.
    void GetBytes(void* pData, uint32_t ui32Count);

    /// Loads `ui32Count` bytes into a new block of that size and rewinds (image readers).
    int Assign(const utUtilities_t* pUtilities, const void* pData, uint32_t ui32Count);

    uint8_t* GetBlock() const { return m_pBlock; }
    uint32_t GetWritePosition() const { return m_ui32WritePos; }
    uint32_t GetReadPosition() const { return m_ui32ReadPos; }
    uint32_t GetCapacity() const { return m_ui32Capacity; }
    void SetReadPosition(uint32_t ui32Position) { m_ui32ReadPos = ui32Position; }
    uint8_t GetSwap() const { return m_ui8Swap; }
    void SetSwap(uint8_t ui8Swap) { m_ui8Swap = ui8Swap; }
    /// True after the write position passed the capacity: the image did not fit.
    bool Overflowed() const { return m_ui32WritePos > m_ui32Capacity; }
    /// True after a Get that would have passed the capacity.
    bool ReadFailed() const { return m_ui8ReadFailed != 0; }
    /// Bytes left between the read position and the capacity.
    uint32_t Remaining() const;

private:
    void Put(const void* pValue, uint32_t ui32Width);
    void Get(void* pValue, uint32_t ui32Width, bool bSwap);

    uint8_t* m_pBlock;
    utMem_o* m_hMemory;
    uint32_t m_ui32WritePos;
    uint32_t m_ui32ReadPos;
    uint32_t m_ui32Capacity;
    uint8_t m_ui8Swap;
    uint8_t m_ui8ReadFailed;
};
