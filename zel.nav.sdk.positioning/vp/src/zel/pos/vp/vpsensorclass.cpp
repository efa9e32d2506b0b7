// The table-driven frame fields of the sensor classes.
#include "zel/pos/vp/vpsensorclass.h"

#include <cstring>

namespace {

// A struct field of 1, 2 or 4 bytes as an unsigned value (little or big endian alike: the value
// is copied into a variable of its own width).
uint32_t loadField(const uint8_t* pField, uint8_t ui8Width)
{
    // A width other than 1 or 2 takes the default branch and reads four bytes, so a table row must
    // not describe a field narrower than that with another width.
    switch (ui8Width) {
    case 1:
        return *pField;
    case 2: {
        uint16_t value;
        std::memcpy(&value, pField, sizeof value);
        return value;
    }
    default: {
        uint32_t value;
        std::memcpy(&value, pField, sizeof value);
        return value;
    }
    }
}

void storeField(uint8_t* pField, uint8_t ui8Width, uint32_t ui32Value)
{
    // The upper bits are dropped when the field is narrower than the value: 0x12345 stored with
    // width 2 leaves 0x2345.
    switch (ui8Width) {
    case 1:
        *pField = static_cast<uint8_t>(ui32Value);
        break;
    case 2: {
        const auto value = static_cast<uint16_t>(ui32Value);
        std::memcpy(pField, &value, sizeof value);
        break;
    }
    default:
        std::memcpy(pField, &ui32Value, sizeof ui32Value);
        break;
    }
}

}  // namespace

// The table must belong to the struct behind pStruct, since its offsets are applied to raw bytes.
// Widening ignores the sign: an int16_t of -1 in a four-byte frame field goes out as 0x0000FFFF,
// and vpFrameReadFields cuts it back to 0xFFFF, which is -1 again.
void vpFrameWriteFields(const void* pStruct, const VPFrameField* pFields, size_t count, uint8_t** ppCursor,
                        uint16_t* pCount)
{
    const auto* pBase = static_cast<const uint8_t*>(pStruct);
    for (size_t i = 0; i < count; ++i) {
        const VPFrameField& field = pFields[i];
        const uint32_t ui32Value = loadField(pBase + field.ui16Offset, field.ui8StructWidth);
        switch (field.ui8FrameWidth) {
        case 1:
            vpWriteUint8(static_cast<uint8_t>(ui32Value), ppCursor, pCount);
            break;
        case 2:
            vpWriteUint16(static_cast<uint16_t>(ui32Value), ppCursor, pCount);
            break;
        default:
            vpWriteUint32(ui32Value, ppCursor, pCount);
            break;
        }
    }
}

// Fields carry no tags, so the table must have the same rows in the same order as the one used for
// writing.
void vpFrameReadFields(void* pStruct, const VPFrameField* pFields, size_t count, VPPayloadReader& reader)
{
    auto* pBase = static_cast<uint8_t*>(pStruct);
    for (size_t i = 0; i < count; ++i) {
        const VPFrameField& field = pFields[i];
        uint32_t ui32Value = 0;
        switch (field.ui8FrameWidth) {
        case 1:
            ui32Value = reader.U8();
            break;
        case 2:
            ui32Value = reader.U16();
            break;
        default:
            ui32Value = reader.U32();
            break;
        }
        // The store happens even when the reader has run out, so the caller has to check
        // reader.Failed() before using the struct, as ReadFrame does before its put.
        storeField(pBase + field.ui16Offset, field.ui8StructWidth, ui32Value);
    }
}

const char* const VP_TXT_INVALID_WHEELTYPE = "Invalid value per VPSP_WHEELTYPE";

// Without a match *pValue stays untouched; with duplicate names the first row wins. pszText must
// not be null, because it goes straight to strcmp.
bool vpNamedValueLookup(const VPNamedValue* pTable, size_t count, const char* pszText, uint32_t* pValue)
{
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(pTable[i].pszName, pszText) == 0) {
            *pValue = pTable[i].ui32Value;
            return true;
        }
    }
    return false;
}

int vpSensorClassFail(const VPSensorClassInfo& info, int iLine, uint32_t ui32Number, const char* pszText)
{
    return utErrSet(nullptr, iLine, info.pszSource, UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_FAILURE, ui32Number, pszText);
}
