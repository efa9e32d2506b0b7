// Wheel-pulse message of the engine (message type 7) and its sensor object VPSpeedPulse, one per
// wheel position (centre, left, right).
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpsensorclass.h"

struct SpeedPulseMsg_t {
    uint32_t ui32TimeStamp = 0;
    int32_t i32Pulses = 0;         ///< pulses of the interval
    uint32_t ui32Status = 0;       ///< 0 valid
    uint32_t ui32Reason = 0;       ///< reason code handed on with a failure report
};

using SpeedPulseMsg = TSensorMsg<SpeedPulseMsg_t, VP_MSG_SPEED_PULSE>;

/// Wheel position of a speed-pulse object.
enum SPWheelType_t : uint32_t {
    VPSP_WHEELTYPE_CENTER = 0,
    VPSP_WHEELTYPE_LEFT = 1,
    VPSP_WHEELTYPE_RIGHT = 2,
};

/// VPSpeedPulse: a wheel-pulse sensor object (signature 8) with its wheel type.
class VPSpeedPulse : public VPFramedSensor<SpeedPulseMsg, VP_SIG_SPEEDPULSE> {
public:
    explicit VPSpeedPulse(VPObject* pParentObject = nullptr);

    /// The wheel type and the position-set flag start at 0.
    int Create(const utUtilities_t* pUtilities, VPDiag* pDiagObject, const char* pszName,
               utSem_o* hMsgLock) override;
    /// Stores the low byte of the value as the position-set flag (object lock).
    int SetPosSetFlag(uint32_t ui32Value);
    uint8_t GetPosSetFlag() const { return ui8PosSetFlag; }

    SPWheelType_t eWheelType;
    uint8_t ui8PosSetFlag;

protected:
    int SetClassStringParam(uint16_t ui16ParamId, const char* pszValue) override;
    int SetClassParam(uint16_t ui16ParamId, void* pValue) override;
    void saveClassRuntime(RawMemBuffer* pBuffer) override;
    void restoreClassRuntime(RawMemBuffer* pBuffer) override;
};

/// The wheel type under the object lock; 0x900C "SPWheelType_t* must be supplied" for a null out.
int vpSpeedPulseGetWheelType(VPSpeedPulse* pSpeedPulse, SPWheelType_t* pWheelType);
