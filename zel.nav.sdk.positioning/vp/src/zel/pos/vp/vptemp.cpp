// VPTemperature: constants, texts and frame form of the temperature's sensor object, and its frame
// reader with the older form that carries an AV0 per message.
#include "zel/pos/vp/vptemp.h"
#include "zel/pos/vp/vptexts.h"

namespace {

// Decodes recorded temperature frames into sensor messages and puts them into the object's buffer.
// ReadVeskFromBuffer checks its arguments, takes the object lock and lets ReadFrame walk the
// payload: a 16-bit count, then a kind byte and three 32-bit fields per message. In the older form
// a further 32-bit AV0 follows each message, and HandOverAV0 passes it to the processor reached
// through pSystem, which Create looks up. The field table drives the decoding here and is also
// part of the class info given to the base class.
const VPFrameField kTemperatureFields[] = {
    VP_FRAME_FIELD(TemperatureMsg_t, ui32TimeStamp),
    VP_FRAME_FIELD(TemperatureMsg_t, ui32Temperature),
    VP_FRAME_FIELD(TemperatureMsg_t, ui32Value),
};


const VPSensorClassInfo kTemperatureInfo = {
    "vptemp.cpp", "Temperature Object", VP_SENSOR_DEFAULT_ENTRIES, "Invalid Name", "Invalid Value", "Invalid pValue",
    "Invalid pNumBytes", "Invalid parameter type", VP_TXT_INVALID_KIND, "Invalid Temperature Runtime Version", kTemperatureFields,
    sizeof kTemperatureFields / sizeof kTemperatureFields[0],
};

const char* const kTxtNullData = "Invalid pData";
const char* const kTxtTooSmall = "Buffer too small.";
const char* const kTxtPutFailed = "vpTemperatureNewMsg failed in file read";

constexpr uint32_t kCountBytes = 2;
// Must equal the bytes that kTemperatureFields reads, three fields of 4 bytes, because ReadFrame
// checks the remaining length against it before decoding.
constexpr uint32_t kMessageBytes = 12;  // after the kind byte
constexpr uint32_t kAV0Bytes = 4;
constexpr uint32_t kOlderMessageBytes = 1 + kMessageBytes + kAV0Bytes;

}  // namespace

VPTemperature::VPTemperature(VPObject* pParentObject) : VPFramedSensor(pParentObject, kTemperatureInfo), pSystem(nullptr) {}

int VPTemperature::Create(const utUtilities_t* pUtilities, VPDiag* pDiagObject, const char* pszName,
                          utSem_o* hMsgLock)
{
    (void)vpGetSysFromObject(GetParent(), &pSystem);
    // The look-up result is dropped on purpose of control flow: creation goes on without a system
    // object, and HandOverAV0 copes with a null pSystem.
    return VPFramedSensor::Create(pUtilities, pDiagObject, pszName, hMsgLock);
}

int VPTemperature::readMessage(TemperatureMsg&, VPPayloadReader&, const uint16_t*)
{
    return 0;
}

int VPTemperature::ReadVeskFromBuffer(const uint8_t* pData, uint16_t ui16Length, uint8_t ui8Swap,
                                      const uint16_t* pVersion)
{
    if (ui16Signature != kSignature) {
        return BadSignature();
    }
    if (pData == nullptr) {
        return Fail(__LINE__, VP_ERR_NULL_ARG, kTxtNullData);
    }
    if (ui16Length < kCountBytes) {
        return Fail(__LINE__, VP_ERR_ID, kTxtTooSmall);
    }
    UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
    VPPayloadReader reader(pData, ui16Length, ui8Swap);
    // ReadFrame runs while the lock is held, and its result passes through the release, so every
    // return path inside it leaves the unlocking to this line.
    return objectLock.release(ReadFrame(reader, ui16Length, pVersion));
}

int VPTemperature::ReadFrame(VPPayloadReader& reader, uint16_t ui16Length, const uint16_t* pVersion)
{
    const uint16_t ui16Count = reader.U16();
    // The version alone does not prove that AV0 values are present, so the length must fit too.
    // Two messages take 2 + 2 * 17 = 36 bytes with AV0 and 2 + 2 * 13 = 28 without. A null version
    // means the newer form.
    const bool bOlder = pVersion != nullptr && *pVersion <= VP_TEMP_AV0_FRAME_VERSION &&
                        ui16Length - kCountBytes == kOlderMessageBytes * ui16Count;
    for (uint16_t i = 0; i < ui16Count; ++i) {
        if (reader.Remaining() == 0) {
            return Fail(__LINE__, VP_ERR_ID, kTxtTooSmall);
        }
        if (reader.U8() != VP_FRAME_KIND_TEMPLATE) {
            return Fail(__LINE__, VP_ERR_FILE, VP_TXT_INVALID_KIND);
        }
        // The kind byte is already consumed, so the 12 bytes of the fields are what must remain.
        if (reader.Remaining() < kMessageBytes) {
            return Fail(__LINE__, VP_ERR_ID, kTxtTooSmall);
        }
        TemperatureMsg msg;
        vpFrameReadFields(&msg.m_msg, kTemperatureFields, sizeof kTemperatureFields / sizeof kTemperatureFields[0], reader);
        if (bOlder) {
            if (reader.Remaining() < kAV0Bytes) {
                return Fail(__LINE__, VP_ERR_ID, kTxtTooSmall);
            }
            // The AV0 goes out before its message is buffered, so it has been delivered even if
            // the put below fails.
            HandOverAV0(reader.U32());
        }
        const int iPut = vpBufferPutMsg(&msg);
        // A negative result alone counts as failure. Messages put by earlier rounds stay in the
        // buffer when a later one fails.
        if (iPut < 0) {
            return VP_ERR_TRACE(nullptr, iPut, kTxtPutFailed);
        }
    }
    return 0;
}

void VPTemperature::HandOverAV0(uint32_t ui32AV0)
{
    // The cast yields null both for a null pSystem and for a system object that does not offer the
    // route; the AV0 is then dropped without an error.
    auto* pRoute = dynamic_cast<IVPAV0Route*>(pSystem);
    if (pRoute == nullptr) {
        return;
    }
    int32_t i32Time = 0;
    IGyroAV0Processor* pProcessor = pRoute->GetGyroAV0Processor(&i32Time);
    if (pProcessor != nullptr) {
        // The value is reinterpreted as signed, so 0xFFFFFFFF arrives as -1. The time is the one
        // the route supplied, not the message's time stamp.
        pProcessor->setAV0(static_cast<int32_t>(ui32AV0), VP_AV0_STATE_TEMPERATURE_FRAME, i32Time);
    }
}
