// VPDiffSpeedPulse: constants, texts, frame form and wheel type of a differential wheel-pulse
// sensor object.
#include "zel/pos/vp/vpdiffspeedp.h"

namespace {

// Tells the shared framed-sensor base how one wheel's pulse object looks in a frame and handles
// its wheel type. The wheel is not in the field table, because it travels once per frame as an
// extra byte. writeExtraHeader takes that byte from the object; on reading, readExtraHeader holds
// it until readMessage stamps it on every message, so the extra header has to be read first. The
// object's own wheel type comes from the constructor, the name given to Create, a parameter or
// restored runtime data.
const VPFrameField kDiffSpeedPulseFields[] = {
    VP_FRAME_FIELD(DiffSpeedPulseMsg_t, ui32TimeStamp), VP_FRAME_FIELD(DiffSpeedPulseMsg_t, i32PulseCount),
    VP_FRAME_FIELD(DiffSpeedPulseMsg_t, ui8Direction),  VP_FRAME_FIELD(DiffSpeedPulseMsg_t, ui32StatusCode),
    VP_FRAME_FIELD(DiffSpeedPulseMsg_t, ui32StatusBits),
};

const VPSensorClassInfo kDiffSpeedPulseInfo = {
    "vpdiffspeedp.cpp", "DiffSpeedPulse Object", VP_SENSOR_DEFAULT_ENTRIES, "pName", "pValue", "pValue",
    "pNumBytes", nullptr, "Invalid MsgType in file", "Invalid SpeedPulse Runtime Version", kDiffSpeedPulseFields,
    sizeof kDiffSpeedPulseFields / sizeof kDiffSpeedPulseFields[0],
};

// Object names that set the wheel at creation.
const VPNamedValue kWheelNames[] = {
    {"DWS_LF", VP_DWS_WHEEL_LEFT_FRONT},
    {"DWS_RF", VP_DWS_WHEEL_RIGHT_FRONT},
    {"DWS_LR", VP_DWS_WHEEL_LEFT_REAR},
    {"DWS_RR", VP_DWS_WHEEL_RIGHT_REAR},
};

// Texts of the parameter "VP_DIFFSP_WHEELTYPE".
const VPNamedValue kDiffSpeedPulseWheelTypes[] = {
    {"VP_DIFFSP_WHEELTYPE_UNKNOWN", VP_DWS_WHEEL_UNKNOWN},
    {"VP_DIFFSP_WHEELTYPE_LEFT_FRONT", VP_DWS_WHEEL_LEFT_FRONT},
    {"VP_DIFFSP_WHEELTYPE_RIGHT_FRONT", VP_DWS_WHEEL_RIGHT_FRONT},
    {"VP_DIFFSP_WHEELTYPE_LEFT_REAR", VP_DWS_WHEEL_LEFT_REAR},
    {"VP_DIFFSP_WHEELTYPE_RIGHT_REAR", VP_DWS_WHEEL_RIGHT_REAR},
};

}  // namespace

VPDiffSpeedPulse::VPDiffSpeedPulse(VPObject* pParentObject, uint32_t ui32Type)
    : VPFramedSensor(pParentObject, kDiffSpeedPulseInfo), ui32WheelType(ui32Type)
{
}

int VPDiffSpeedPulse::Create(const utUtilities_t* pUtilities, VPDiag* pDiagObject, const char* pszName,
                             utSem_o* hMsgLock)
{
    // A given name always decides the wheel: "DWS_LR" gives 3, and an unlisted name gives 0 even
    // if the constructor had set a wheel. A null name leaves the wheel type alone.
    if (pszName != nullptr) {
        uint32_t ui32Type = VP_DWS_WHEEL_UNKNOWN;
        ui32WheelType = vpNamedValueLookup(kWheelNames, sizeof kWheelNames / sizeof kWheelNames[0], pszName, &ui32Type)
                            ? ui32Type
                            : VP_DWS_WHEEL_UNKNOWN;
    }
    return VPFramedSensor::Create(pUtilities, pDiagObject, pszName, hMsgLock);
}

void VPDiffSpeedPulse::writeExtraHeader(uint8_t** ppCursor, uint16_t* pCount)
{
    vpWriteUint8(static_cast<uint8_t>(GetWheelType()), ppCursor, pCount);
}

int VPDiffSpeedPulse::readExtraHeader(DiffSpeedPulseMsg&, VPPayloadReader& reader, const uint16_t*)
{
    // Kept apart from ui32WheelType, so reading a frame does not change the wheel this object is
    // set to.
    m_ui32FrameWheel = reader.U8();
    return 0;
}

int VPDiffSpeedPulse::readMessage(DiffSpeedPulseMsg& msg, VPPayloadReader& reader, const uint16_t* pVersion)
{
    const int iRead = VPFramedSensor::readMessage(msg, reader, pVersion);
    // Stamped after the base has read the message, since the field table does not cover the wheel
    // index.
    msg.m_msg.ui32WheelIndex = m_ui32FrameWheel;
    return iRead;
}

int VPDiffSpeedPulse::SetClassStringParam(uint16_t ui16ParamId, const char* pszValue)
{
    if (ui16ParamId != VP_PARAM_DIFFSP_WHEELTYPE) {
        return VPFramedSensor::SetClassStringParam(ui16ParamId, pszValue);
    }
    // The text and the numeric setter share one helper; each passes null for the form it does not
    // have.
    return SetWheelTypeParam(ui32WheelType, kDiffSpeedPulseWheelTypes, sizeof kDiffSpeedPulseWheelTypes / sizeof kDiffSpeedPulseWheelTypes[0], VP_DWS_WHEEL_RIGHT_REAR, pszValue, nullptr);
}

int VPDiffSpeedPulse::SetClassParam(uint16_t ui16ParamId, void* pValue)
{
    if (ui16ParamId != VP_PARAM_DIFFSP_WHEELTYPE) {
        return VPFramedSensor::SetClassParam(ui16ParamId, pValue);
    }
    return SetWheelTypeParam(ui32WheelType, kDiffSpeedPulseWheelTypes, sizeof kDiffSpeedPulseWheelTypes / sizeof kDiffSpeedPulseWheelTypes[0], VP_DWS_WHEEL_RIGHT_REAR, nullptr,
                             static_cast<const uint32_t*>(pValue));
}

void VPDiffSpeedPulse::saveClassRuntime(RawMemBuffer* pBuffer)
{
    pBuffer->PutUint8(static_cast<uint8_t>(ui32WheelType));
}

void VPDiffSpeedPulse::restoreClassRuntime(RawMemBuffer* pBuffer)
{
    const uint8_t ui8Type = pBuffer->GetUint8();
    // A failed read keeps the wheel type the object already had.
    if (!pBuffer->ReadFailed()) {
        ui32WheelType = ui8Type;
    }
}
