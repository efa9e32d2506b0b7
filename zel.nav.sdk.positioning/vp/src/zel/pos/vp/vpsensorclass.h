// VPFramedSensor: the sensor-object template with a class's constants, texts and frame form given
// as tables: one frame field per row, so the frame writer and reader of every class are the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zel/pos/vp/vpsensorobject.h"

/// One field of a message in frame form: where it lies in the struct, its width there and in the
/// frame (a narrower struct field is widened with zeros when written and cut when read).
struct VPFrameField {
    uint16_t ui16Offset;
    uint8_t ui8StructWidth;
    uint8_t ui8FrameWidth;
};

/// A field of struct S written with its own width.
#define VP_FRAME_FIELD(S, member) \
    VPFrameField { static_cast<uint16_t>(offsetof(S, member)), static_cast<uint8_t>(sizeof(S::member)), \
                   static_cast<uint8_t>(sizeof(S::member)) }
/// A field of struct S written with another width.
#define VP_FRAME_FIELD_AS(S, member, frameWidth) \
    VPFrameField { static_cast<uint16_t>(offsetof(S, member)), static_cast<uint8_t>(sizeof(S::member)), \
                   static_cast<uint8_t>(frameWidth) }

/// Writes the fields of a message struct in table order.
void vpFrameWriteFields(const void* pStruct, const VPFrameField* pFields, size_t count, uint8_t** ppCursor,
                        uint16_t* pCount);
/// Reads the fields of a message struct in table order (zeros past the reader's end).
void vpFrameReadFields(void* pStruct, const VPFrameField* pFields, size_t count, VPPayloadReader& reader);

/// Kind byte of every template object's messages in frame form.
constexpr uint8_t VP_FRAME_KIND_TEMPLATE = 0;

/// The constants and texts of one sensor class.
struct VPSensorClassInfo {
    const char* pszSource;        // source named by the class's own errors
    const char* pszDefaultName;
    uint32_t ui32Entries;         // ring entries at Create
    const char* pszNullName;      // SetStringParam without a name
    const char* pszNullValue;     // SetStringParam without a value
    const char* pszNullpValue;    // SetpParam without a value
    const char* pszNullNumBytes;  // SaveRuntime without a count
    const char* pszParam;         // a parameter the class does not take (0x900B), or null
    const char* pszKind;          // a frame message whose kind byte is not 0 (0x900F)
    const char* pszRuntime;       // a runtime block whose version is not 0 (0x900F)
    const VPFrameField* pFields;  // the frame form after the kind byte
    size_t fieldCount;
};

/// One text of a named parameter value.
struct VPNamedValue {
    const char* pszName;
    uint32_t ui32Value;
};

/// The value of a text in a table (exact, case-sensitive); false when no row has it.
bool vpNamedValueLookup(const VPNamedValue* pTable, size_t count, const char* pszText, uint32_t* pValue);

/// Text of a wheel type that a speed-pulse or differential speed-pulse object does not know.
extern const char* const VP_TXT_INVALID_WHEELTYPE;  // "Invalid value per VPSP_WHEELTYPE"

/// Raises a Failure naming the class's source.
int vpSensorClassFail(const VPSensorClassInfo& info, int iLine, uint32_t ui32Number, const char* pszText);

template <typename MsgT, uint16_t Sig>
class VPFramedSensor : public VPSensorObject<MsgT, Sig> {
    using Base = VPSensorObject<MsgT, Sig>;

public:
    VPFramedSensor(VPObject* pParentObject, const VPSensorClassInfo& info)
        : Base(pParentObject, info.pszDefaultName, info.ui32Entries), m_info(info)
    {
    }

    int SetStringParam(const char* pszName, const char* pszValue) override
    {
        if (this->ui16Signature == Sig && pszName == nullptr) {
            return Fail(__LINE__, VP_ERR_NULL_ARG, m_info.pszNullName);
        }
        if (this->ui16Signature == Sig && pszValue == nullptr) {
            return Fail(__LINE__, VP_ERR_NULL_ARG, m_info.pszNullValue);
        }
        return Base::SetStringParam(pszName, pszValue);
    }

    int SetpParam(uint16_t ui16ParamId, void* pValue) override
    {
        if (this->ui16Signature == Sig && pValue == nullptr) {
            return Fail(__LINE__, VP_ERR_NULL_ARG, m_info.pszNullpValue);
        }
        return Base::SetpParam(ui16ParamId, pValue);
    }

    int SaveRuntime(uint8_t ui8Type, RawMemBuffer* pBuffer, uint16_t* pNumBytes, uint16_t ui16Version) override
    {
        if (this->ui16Signature == Sig && pNumBytes == nullptr) {
            return Fail(__LINE__, VP_ERR_NULL_ARG, m_info.pszNullNumBytes);
        }
        return Base::SaveRuntime(ui8Type, pBuffer, pNumBytes, ui16Version);
    }

    void writeMessage(const MsgT& msg, uint8_t** ppCursor, uint16_t* pCount) override
    {
        vpWriteUint8(VP_FRAME_KIND_TEMPLATE, ppCursor, pCount);
        vpFrameWriteFields(&msg.m_msg, m_info.pFields, m_info.fieldCount, ppCursor, pCount);
    }

    int readMessage(MsgT& msg, VPPayloadReader& reader, const uint16_t* pVersion) override
    {
        (void)pVersion;
        const int iKind = readKind(reader);
        if (iKind != 0) {
            return iKind;
        }
        vpFrameReadFields(&msg.m_msg, m_info.pFields, m_info.fieldCount, reader);
        return 0;
    }

    const VPSensorClassInfo& Info() const { return m_info; }

protected:
    /// Reads the kind byte of one message: 0x900F with the class's text when it is not 0.
    int readKind(VPPayloadReader& reader)
    {
        const uint8_t ui8Kind = reader.U8();
        return ui8Kind == VP_FRAME_KIND_TEMPLATE ? 0 : Fail(__LINE__, VP_ERR_FILE, m_info.pszKind);
    }

    int SetClassStringParam(uint16_t ui16ParamId, const char* pszValue) override
    {
        (void)ui16ParamId, (void)pszValue;
        return Fail(__LINE__, VP_ERR_PARAM, m_info.pszParam);
    }
    int SetClassParam(uint16_t ui16ParamId, void* pValue) override
    {
        (void)ui16ParamId, (void)pValue;
        return Fail(__LINE__, VP_ERR_PARAM, m_info.pszParam);
    }
    const char* RuntimeVersionText() const override { return m_info.pszRuntime; }

    /// Sets a wheel-type member from its parameter: a text of the table (pszText) or a number up
    /// to ui32Max (pui32Value); anything else fails with 0x9014 and keeps the member. Taken under
    /// the object lock.
    template <typename T>
    int SetWheelTypeParam(T& member, const VPNamedValue* pTable, size_t count, uint32_t ui32Max, const char* pszText,
                          const uint32_t* pui32Value)
    {
        uint32_t ui32Type = pui32Value != nullptr ? *pui32Value : 0;
        const bool bKnown =
            pszText != nullptr ? vpNamedValueLookup(pTable, count, pszText, &ui32Type) : ui32Type <= ui32Max;
        if (!bKnown) {
            return Fail(__LINE__, VP_ERR_ID, VP_TXT_INVALID_WHEELTYPE);
        }
        UT_SEM_GUARD_OR_RETURN(objectLock, this->utilities.hSem, nullptr);
        member = static_cast<T>(ui32Type);
        return objectLock.release(0);
    }

    int Fail(int iLine, uint32_t ui32Number, const char* pszText) const
    {
        return vpSensorClassFail(m_info, iLine, ui32Number, pszText);
    }

    const VPSensorClassInfo& m_info;
};
