// VPSpeedPulse: constants, texts, frame form, wheel type and position-set flag of the wheel-pulse
// sensor object.
#include "zel/pos/vp/vpspeedp.h"

namespace {

// Three of the four members of SpeedPulseMsg_t go into the frame form; ui32Reason is not listed,
// so a frame does not carry it.
const VPFrameField kSpeedPulseFields[] = {
    VP_FRAME_FIELD(SpeedPulseMsg_t, ui32TimeStamp),
    VP_FRAME_FIELD(SpeedPulseMsg_t, i32Pulses),
    VP_FRAME_FIELD(SpeedPulseMsg_t, ui32Status),
};

// The field count is computed from the array, so a field added above counts itself in.
const VPSensorClassInfo kSpeedPulseInfo = {
    "vpspeedp.cpp", "SpeedPulse Object", VP_SENSOR_DEFAULT_ENTRIES, "pName", "pValue", "pValue", "pNumBytes",
    nullptr, "VPSpeedPulse::Invalid MsgType in file", "Invalid SpeedPulse Runtime Version", kSpeedPulseFields,
    sizeof kSpeedPulseFields / sizeof kSpeedPulseFields[0],
};

// Both wheel-type setters below pass this table together with VPSP_WHEELTYPE_RIGHT, so a wheel
// type added after it needs an entry here and a new last value in both calls.
const VPNamedValue kSpeedPulseWheelTypes[] = {
    {"VPSP_WHEELTYPE_CENTER", VPSP_WHEELTYPE_CENTER},
    {"VPSP_WHEELTYPE_LEFT", VPSP_WHEELTYPE_LEFT},
    {"VPSP_WHEELTYPE_RIGHT", VPSP_WHEELTYPE_RIGHT},
};

const char* const kTxtNullWheelType = "SPWheelType_t* must be supplied";

}  // namespace

VPSpeedPulse::VPSpeedPulse(VPObject* pParentObject)
    : VPFramedSensor(pParentObject, kSpeedPulseInfo), eWheelType(VPSP_WHEELTYPE_CENTER), ui8PosSetFlag(0)
{
}

int VPSpeedPulse::Create(const utUtilities_t* pUtilities, VPDiag* pDiagObject, const char* pszName,
                         utSem_o* hMsgLock)
{
    // The defaults are set again before the base class runs, so creating the same object anew does
    // not inherit the wheel type or the flag of its earlier use.
    eWheelType = VPSP_WHEELTYPE_CENTER;
    ui8PosSetFlag = 0;
    return VPFramedSensor::Create(pUtilities, pDiagObject, pszName, hMsgLock);
}

int VPSpeedPulse::SetPosSetFlag(uint32_t ui32Value)
{
    if (ui16Signature != kSignature) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_SIG_SPEEDPULSE, nullptr);
    }
    UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
    // Only the low byte survives: 1 stores 1, 257 also stores 1, and 256 stores 0.
    ui8PosSetFlag = static_cast<uint8_t>(ui32Value);
    return objectLock.release(0);
}

int VPSpeedPulse::SetClassStringParam(uint16_t ui16ParamId, const char* pszValue)
{
    if (ui16ParamId != VP_PARAM_SP_WHEELTYPE) {
        return VPFramedSensor::SetClassStringParam(ui16ParamId, pszValue);
    }
    return SetWheelTypeParam(eWheelType, kSpeedPulseWheelTypes, sizeof kSpeedPulseWheelTypes / sizeof kSpeedPulseWheelTypes[0], VPSP_WHEELTYPE_RIGHT, pszValue, nullptr);
}

int VPSpeedPulse::SetClassParam(uint16_t ui16ParamId, void* pValue)
{
    if (ui16ParamId != VP_PARAM_SP_WHEELTYPE) {
        return VPFramedSensor::SetClassParam(ui16ParamId, pValue);
    }
    return SetWheelTypeParam(eWheelType, kSpeedPulseWheelTypes, sizeof kSpeedPulseWheelTypes / sizeof kSpeedPulseWheelTypes[0], VPSP_WHEELTYPE_RIGHT, nullptr,
                             static_cast<const uint32_t*>(pValue));
}

void VPSpeedPulse::saveClassRuntime(RawMemBuffer* pBuffer)
{
    // One byte is enough for the values 0 to 2; restoreClassRuntime has to read back exactly this
    // one byte to stay in step with the buffer.
    pBuffer->PutUint8(static_cast<uint8_t>(eWheelType));
}

void VPSpeedPulse::restoreClassRuntime(RawMemBuffer* pBuffer)
{
    const uint8_t ui8Type = pBuffer->GetUint8();
    // A failed read leaves the wheel type as it was.
    if (!pBuffer->ReadFailed()) {
        eWheelType = static_cast<SPWheelType_t>(ui8Type);
    }
}

int vpSpeedPulseGetWheelType(VPSpeedPulse* pSpeedPulse, SPWheelType_t* pWheelType)
{
    if (pSpeedPulse == nullptr || pSpeedPulse->GetSignature() != VPSpeedPulse::kSignature) {
        return VP_ERR_FAIL(nullptr, VP_ERR_SIG_SPEEDPULSE, nullptr);
    }
    // The type is copied to a local under the lock; the caller's pointer is tested and written
    // only after the release.
    SPWheelType_t eType = VPSP_WHEELTYPE_CENTER;
    {
        UT_SEM_GUARD_OR_RETURN(objectLock, pSpeedPulse->utilities.hSem, nullptr);
        eType = pSpeedPulse->eWheelType;
        const int iRelease = objectLock.release(0);
        if (iRelease < 0) {
            return iRelease;
        }
    }
    if (pWheelType == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, kTxtNullWheelType);
    }
    *pWheelType = eType;
    return 0;
}
