// The frame of runtime and record files: the byte-order byte, the 4-byte block header, the
// block types, and the binary read and write primitives of block payloads.
#pragma once

#include <cstdint>

#include "uttypes.h"

/// Header of every block: type, id (meaning by type), payload length.
struct VPHeader {
    uint8_t ui8Type;
    uint8_t ui8Id;
    uint16_t ui16Length;
};

constexpr uint32_t VP_HEADER_SIZE = 4;
/// Objects a file can name: block ids and a directory block's count are one byte.
constexpr uint32_t VP_MAX_FILE_OBJECTS = 255;

// Block types.
constexpr uint8_t VP_BLOCK_SENSOR_RUNTIME = 3;
constexpr uint8_t VP_BLOCK_NAME_ASSIGN = 4;
constexpr uint8_t VP_BLOCK_VERSION_INFO = 5;
constexpr uint8_t VP_BLOCK_FL_RUNTIME = 6;
constexpr uint8_t VP_BLOCK_PL_RUNTIME = 7;
constexpr uint8_t VP_BLOCK_LABEL = 8;
constexpr uint8_t VP_BLOCK_DIL_DIRECTORY = 15;
constexpr uint8_t VP_BLOCK_SENSOR_FRAME = 16;
constexpr uint8_t VP_BLOCK_PL_BEST_CANDIDATE = 17;
constexpr uint8_t VP_BLOCK_PL_MARKER = 18;
constexpr uint8_t VP_BLOCK_END_OF_RECORD = 19;
constexpr uint8_t VP_BLOCK_SYS_FL_DATA = 20;
constexpr uint8_t VP_BLOCK_SYSINFO = 21;
constexpr uint8_t VP_BLOCK_PL_SYNC_FRAME = 22;
constexpr uint8_t VP_BLOCK_PL_DB_CHANGE = 23;
constexpr uint8_t VP_BLOCK_RESERVED24 = 24;
constexpr uint8_t VP_BLOCK_COMMAND_MARKER = 25;
constexpr uint8_t VP_BLOCK_RESERVED26 = 26;

/// The VERSION_INFO record: the file version and a value (the start time stamp in record files).
struct VPVersionInfo_t {
    uint16_t ui16FileVersion;
    uint32_t ui32Value;
};

/// Payload sizes of the fixed blocks.
constexpr uint16_t VP_NAME_ASSIGN_SIZE = 31;
constexpr uint16_t VP_VERSION_INFO_SIZE = 6;
constexpr uint16_t VP_LABEL_SIZE = 30;

/// True for the block types that a file may hold (3 to 8, 15 to 26).
bool vpIsKnownBlockType(uint8_t ui8Type);

/// Encodes and writes a header; 0x900F "VPHeader size does not match" when the encoding is not
/// 4 bytes, 0x900F "Cannot write file" when nothing was written.
int vpFileWriteHeader(utErrList_o* hErrList, utIO_o* hFile, uint8_t ui8Type, uint8_t ui8Id,
                      uint16_t ui16Length);
/// Reads one header: 1 when read, 0 with a zero header at the end of the file, negative on an
/// I/O failure.
int vpFileReadHeader(utErrList_o* hErrList, utIO_o* hFile, VPHeader* pHeader, uint8_t ui8Swap);
/// Decodes a header from memory; a null source leaves the header untouched. Returns 0.
int vpMemReadHeader(const uint8_t* pSource, VPHeader* pHeader, uint8_t ui8Swap);

// Binary primitives. A reader takes a destination, a cursor (advanced past what was read), the
// swap flag and an optional byte counter; a writer the value, a cursor whose byte pointer may be
// null (then it only counts) and an optional counter. Writers never swap. Counters wrap at 16 bits.
void vpReadUint8(uint8_t* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount = nullptr);
void vpReadInt8(int8_t* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount = nullptr);
void vpReadUint16(uint16_t* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount = nullptr);
void vpReadUint32(uint32_t* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount = nullptr);
void vpReadInt32(int32_t* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount = nullptr);
void vpReadUint64(uint64_t* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount = nullptr);
/// The 8 bytes of a double, read like vpReadUint64.
void vpReadDouble(double* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount = nullptr);
/// A float written by vpWriteFloat, read like vpReadUint32.
void vpReadFloat(float* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount = nullptr);

void vpWriteUint8(uint8_t value, uint8_t** ppCursor, uint16_t* pCount = nullptr);
void vpWriteInt8(int8_t value, uint8_t** ppCursor, uint16_t* pCount = nullptr);
void vpWriteUint16(uint16_t value, uint8_t** ppCursor, uint16_t* pCount = nullptr);
void vpWriteUint32(uint32_t value, uint8_t** ppCursor, uint16_t* pCount = nullptr);
void vpWriteFloat(float value, uint8_t** ppCursor, uint16_t* pCount = nullptr);
void vpWriteDouble(double value, uint8_t** ppCursor, uint16_t* pCount = nullptr);
/// Writes `ui32Count` raw bytes (names, texts).
void vpWriteBytes(const void* pData, uint32_t ui32Count, uint8_t** ppCursor, uint16_t* pCount = nullptr);

void vpSwap2(void* pValue);
void vpSwap4(void* pValue);
void vpSwap8(void* pValue);

/// A bounded reader over a payload: the read primitives with a check that no value reaches past
/// the given length. A read past the end yields zeros, reads nothing and marks the reader.
class VPPayloadReader {
public:
    VPPayloadReader(const uint8_t* pData, uint32_t ui32Length, uint8_t ui8Swap)
        : m_pCursor(pData), m_pEnd(pData + ui32Length), m_ui8Swap(ui8Swap) {}

    /// True when `ui32Width` more bytes are available; otherwise marks the reader.
    bool Has(uint32_t ui32Width);
    bool Failed() const { return m_bFailed; }
    uint32_t Remaining() const { return static_cast<uint32_t>(m_pEnd - m_pCursor); }
    uint8_t Swap() const { return m_ui8Swap; }
    /// The raw cursor, for readers that take the primitives' cursor form after checking `Has`.
    const uint8_t** Cursor() { return &m_pCursor; }

    uint8_t U8();
    int8_t I8();
    uint16_t U16();
    int16_t I16();
    uint32_t U32();
    int32_t I32();
    uint64_t U64();
    float F32();
    double F64();
    /// Copies raw bytes; zeros when they pass the end.
    void Bytes(void* pData, uint32_t ui32Count);

private:
    const uint8_t* m_pCursor;
    const uint8_t* m_pEnd;
    uint8_t m_ui8Swap;
    bool m_bFailed = false;
};
