// Differential wheel-pulse message of the engine (message type 12): one wheel's sample.
#pragma once

#include <cstdint>

/// Wheel index of a sample.
constexpr uint32_t VP_DWS_WHEEL_UNKNOWN = 0;
constexpr uint32_t VP_DWS_WHEEL_LEFT_FRONT = 1;
constexpr uint32_t VP_DWS_WHEEL_RIGHT_FRONT = 2;
constexpr uint32_t VP_DWS_WHEEL_LEFT_REAR = 3;
constexpr uint32_t VP_DWS_WHEEL_RIGHT_REAR = 4;

struct DiffSpeedPulseMsg_t {
    uint32_t ui32TimeStamp = 0;
    int32_t i32PulseCount = 0;     ///< 0 when the source marks the count invalid
    uint8_t ui8Direction = 0;      ///< non-zero: the wheel reports driving backwards
    uint32_t ui32StatusCode = 0;   ///< 0 good
    uint32_t ui32StatusBits = 0;   ///< bit 0: sample invalid
    uint32_t ui32WheelIndex = 0;   ///< 1 to 4, 0 unknown
};

static_assert(sizeof(DiffSpeedPulseMsg_t) == 24, "layout of the differential wheel-pulse message");

#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpsensorclass.h"

using DiffSpeedPulseMsg = TSensorMsg<DiffSpeedPulseMsg_t, VP_MSG_DIFF_SPEED_PULSE>;

/// VPDiffSpeedPulse: the sensor object of one wheel of the differential wheel-speed sensor
/// (signature 14). Its frames carry the wheel once, between the count and the first message.
class VPDiffSpeedPulse : public VPFramedSensor<DiffSpeedPulseMsg, VP_SIG_DIFFSPEEDPULSE> {
public:
    explicit VPDiffSpeedPulse(VPObject* pParentObject = nullptr, uint32_t ui32WheelType = VP_DWS_WHEEL_UNKNOWN);

    /// A given name sets the wheel type ("DWS_LF" 1 to "DWS_RR" 4, any other 0); without one the
    /// default name is used and the wheel type stays.
    int Create(const utUtilities_t* pUtilities, VPDiag* pDiagObject, const char* pszName,
               utSem_o* hMsgLock) override;
    /// Slot 29: the wheel type (no lock).
    virtual uint32_t GetWheelType() const { return ui32WheelType; }

    void writeExtraHeader(uint8_t** ppCursor, uint16_t* pCount) override;
    int readExtraHeader(DiffSpeedPulseMsg& msg, VPPayloadReader& reader, const uint16_t* pVersion) override;
    int readMessage(DiffSpeedPulseMsg& msg, VPPayloadReader& reader, const uint16_t* pVersion) override;

    uint32_t ui32WheelType;

protected:
    int SetClassStringParam(uint16_t ui16ParamId, const char* pszValue) override;
    int SetClassParam(uint16_t ui16ParamId, void* pValue) override;
    void saveClassRuntime(RawMemBuffer* pBuffer) override;
    void restoreClassRuntime(RawMemBuffer* pBuffer) override;

private:
    uint32_t m_ui32FrameWheel = VP_DWS_WHEEL_UNKNOWN;  // wheel byte of the frame being read
};
