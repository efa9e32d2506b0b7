// File blocks: header read and write, the binary primitives and the bounded payload reader.
#include "zel/pos/vp/vpfileblock.h"

#include <cstring>

#include "utio.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vptexts.h"

namespace {

// Turns block headers and payload values into bytes and back. The public read and write primitives
// all end in readRaw or writeRaw, which copy the bytes, advance the caller's cursor and add to an
// optional counter; only reads can swap the byte order. Header functions build on these primitives
// and on utIO. VPPayloadReader puts a length check in front of the same raw read and remembers a
// failure, while the plain primitives trust the caller to have enough bytes.
const char* const kTxtHeaderSize = "VPHeader size does not match";

void reverseBytes(void* pValue, size_t width)
{
    auto* p = static_cast<uint8_t*>(pValue);
    // Swaps pairs from the outside in, so width 4 takes two passes: bytes 0 and 3, then 1 and 2.
    // Width 1 gives no pass and leaves the value alone.
    for (size_t i = 0; i < width / 2; ++i) {
        const uint8_t t = p[i];
        p[i] = p[width - 1 - i];
        p[width - 1 - i] = t;
    }
}

void readRaw(void* pValue, size_t width, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount)
{
    // Copying bytes avoids an unaligned load, as a value may start at any payload offset. Nothing
    // here knows where the payload ends, so the caller must have checked the width.
    std::memcpy(pValue, *ppCursor, width);
    *ppCursor += width;
    if (ui8Swap != 0) {
        reverseBytes(pValue, width);
    }
    if (pCount != nullptr) {
        *pCount = static_cast<uint16_t>(*pCount + width);
    }
}

void writeRaw(const void* pValue, size_t width, uint8_t** ppCursor, uint16_t* pCount)
{
    // Without a target only the counter moves, so the same calls can measure a payload before it
    // is written.
    if (ppCursor != nullptr && *ppCursor != nullptr) {
        std::memcpy(*ppCursor, pValue, width);
        *ppCursor += width;
    }
    if (pCount != nullptr) {
        *pCount = static_cast<uint16_t>(*pCount + width);
    }
}

void decodeHeader(const uint8_t* pSource, VPHeader* pHeader, uint8_t ui8Swap)
{
    // Works on a local cursor, so the caller's source pointer does not move.
    const uint8_t* pCursor = pSource;
    vpReadUint8(&pHeader->ui8Type, &pCursor, ui8Swap);
    vpReadUint8(&pHeader->ui8Id, &pCursor, ui8Swap);
    vpReadUint16(&pHeader->ui16Length, &pCursor, ui8Swap);
}

}  // namespace

bool vpIsKnownBlockType(uint8_t ui8Type)
{
    // Both ranges include their ends: 8 and 15 pass, 9 to 14 do not. A new block type outside them
    // has to be added here too.
    return (ui8Type >= VP_BLOCK_SENSOR_RUNTIME && ui8Type <= VP_BLOCK_LABEL) ||
           (ui8Type >= VP_BLOCK_DIL_DIRECTORY && ui8Type <= VP_BLOCK_RESERVED26);
}

int vpFileWriteHeader(utErrList_o* hErrList, utIO_o* hFile, uint8_t ui8Type, uint8_t ui8Id, uint16_t ui16Length)
{
    // The spare 4 bytes give a wider encoding room to reach the count check below instead of
    // running past the array.
    uint8_t aui8Header[VP_HEADER_SIZE + 4] = {};
    uint8_t* pCursor = aui8Header;
    uint16_t ui16Count = 0;
    vpWriteUint8(ui8Type, &pCursor, &ui16Count);
    vpWriteUint8(ui8Id, &pCursor, &ui16Count);
    vpWriteUint16(ui16Length, &pCursor, &ui16Count);
    // The three writes add 1 + 1 + 2 = 4, the size the file format and the write below rely on.
    if (ui16Count != VP_HEADER_SIZE) {
        return VP_ERR_FAIL(hErrList, VP_ERR_FILE, kTxtHeaderSize);
    }
    const int iResult = utIOWriteBlock(hFile, aui8Header, VP_HEADER_SIZE, 1);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErrList, iResult, VP_TXT_CANNOT_WRITE);
    }
    // A zero result carries no error code to trace, so a new file error is raised for it.
    if (iResult == 0) {
        return VP_ERR_FAIL(hErrList, VP_ERR_FILE, VP_TXT_CANNOT_WRITE);
    }
    return 0;
}

int vpFileReadHeader(utErrList_o* hErrList, utIO_o* hFile, VPHeader* pHeader, uint8_t ui8Swap)
{
    if (pHeader == nullptr) {
        return VP_ERR_FAIL(hErrList, VP_ERR_NULL_ARG, "pHeader NULL");
    }
    uint8_t aui8Header[VP_HEADER_SIZE];
    const int iResult = utIOReadBlock(hFile, aui8Header, VP_HEADER_SIZE, 1);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErrList, iResult, VP_TXT_READ_RUNTIME_FAILED);
    }
    // The end of the file is a normal result: the header is zeroed, so no old type or length is
    // left in it.
    if (iResult == 0) {
        *pHeader = VPHeader{};
        return 0;
    }
    decodeHeader(aui8Header, pHeader, ui8Swap);
    return 1;
}

int vpMemReadHeader(const uint8_t* pSource, VPHeader* pHeader, uint8_t ui8Swap)
{
    if (pSource != nullptr && pHeader != nullptr) {
        decodeHeader(pSource, pHeader, ui8Swap);
    }
    return 0;
}

// A single byte has no byte order; the unnamed swap argument only keeps the signature in line with
// the other readers.
void vpReadUint8(uint8_t* pValue, const uint8_t** ppCursor, uint8_t, uint16_t* pCount)
{
    readRaw(pValue, sizeof *pValue, ppCursor, 0, pCount);
}

void vpReadInt8(int8_t* pValue, const uint8_t** ppCursor, uint8_t, uint16_t* pCount)
{
    readRaw(pValue, sizeof *pValue, ppCursor, 0, pCount);
}

void vpReadUint16(uint16_t* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount)
{
    readRaw(pValue, sizeof *pValue, ppCursor, ui8Swap, pCount);
}

void vpReadUint32(uint32_t* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount)
{
    readRaw(pValue, sizeof *pValue, ppCursor, ui8Swap, pCount);
}

void vpReadInt32(int32_t* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount)
{
    readRaw(pValue, sizeof *pValue, ppCursor, ui8Swap, pCount);
}

void vpReadUint64(uint64_t* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount)
{
    readRaw(pValue, sizeof *pValue, ppCursor, ui8Swap, pCount);
}

void vpReadDouble(double* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount)
{
    readRaw(pValue, sizeof *pValue, ppCursor, ui8Swap, pCount);
}

void vpReadFloat(float* pValue, const uint8_t** ppCursor, uint8_t ui8Swap, uint16_t* pCount)
{
    readRaw(pValue, sizeof *pValue, ppCursor, ui8Swap, pCount);
}

void vpWriteUint8(uint8_t value, uint8_t** ppCursor, uint16_t* pCount) { writeRaw(&value, sizeof value, ppCursor, pCount); }
void vpWriteInt8(int8_t value, uint8_t** ppCursor, uint16_t* pCount) { writeRaw(&value, sizeof value, ppCursor, pCount); }
void vpWriteUint16(uint16_t value, uint8_t** ppCursor, uint16_t* pCount) { writeRaw(&value, sizeof value, ppCursor, pCount); }
void vpWriteUint32(uint32_t value, uint8_t** ppCursor, uint16_t* pCount) { writeRaw(&value, sizeof value, ppCursor, pCount); }
void vpWriteFloat(float value, uint8_t** ppCursor, uint16_t* pCount) { writeRaw(&value, sizeof value, ppCursor, pCount); }
void vpWriteDouble(double value, uint8_t** ppCursor, uint16_t* pCount) { writeRaw(&value, sizeof value, ppCursor, pCount); }

void vpWriteBytes(const void* pData, uint32_t ui32Count, uint8_t** ppCursor, uint16_t* pCount)
{
    writeRaw(pData, ui32Count, ppCursor, pCount);
}

void vpSwap2(void* pValue) { reverseBytes(pValue, 2); }
void vpSwap4(void* pValue) { reverseBytes(pValue, 4); }
void vpSwap8(void* pValue) { reverseBytes(pValue, 8); }

bool VPPayloadReader::Has(uint32_t ui32Width)
{
    // The width is compared with what is left instead of being added to the cursor, so a huge
    // width cannot overflow the pointer. Failure sticks: with 3 bytes left a U32 fails, and a
    // following U8 fails too although it would fit. A caller can thus read a whole record and test
    // Failed() once.
    if (m_bFailed || ui32Width > Remaining()) {
        m_bFailed = true;
        return false;
    }
    return true;
}

namespace {
template <typename T>
T readBounded(VPPayloadReader& reader, uint8_t ui8Swap)
{
    T value{};
    // On failure the value stays zero and the cursor stays put.
    if (reader.Has(sizeof(T))) {
        readRaw(&value, sizeof(T), reader.Cursor(), sizeof(T) > 1 ? ui8Swap : 0, nullptr);
    }
    return value;
}
}  // namespace

uint8_t VPPayloadReader::U8() { return readBounded<uint8_t>(*this, m_ui8Swap); }
int8_t VPPayloadReader::I8() { return readBounded<int8_t>(*this, m_ui8Swap); }
uint16_t VPPayloadReader::U16() { return readBounded<uint16_t>(*this, m_ui8Swap); }
int16_t VPPayloadReader::I16() { return readBounded<int16_t>(*this, m_ui8Swap); }
uint32_t VPPayloadReader::U32() { return readBounded<uint32_t>(*this, m_ui8Swap); }
int32_t VPPayloadReader::I32() { return readBounded<int32_t>(*this, m_ui8Swap); }
uint64_t VPPayloadReader::U64() { return readBounded<uint64_t>(*this, m_ui8Swap); }
float VPPayloadReader::F32() { return readBounded<float>(*this, m_ui8Swap); }
double VPPayloadReader::F64() { return readBounded<double>(*this, m_ui8Swap); }

void VPPayloadReader::Bytes(void* pData, uint32_t ui32Count)
{
    if (Has(ui32Count)) {
        readRaw(pData, ui32Count, &m_pCursor, 0, nullptr);
    } else {
        // The whole destination is zeroed, also when part of the bytes were there, so the caller
        // sees no mix of old and new data.
        std::memset(pData, 0, ui32Count);
    }
}
