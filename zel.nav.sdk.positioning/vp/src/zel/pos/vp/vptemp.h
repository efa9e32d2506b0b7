// Temperature message of the engine (message type 9).
#pragma once

#include <cstdint>

/// Low 16 bits of the temperature word when there is no value.
constexpr uint16_t VP_TEMPERATURE_NONE = 0x8000;

struct TemperatureMsg_t {
    uint32_t ui32TimeStamp = 0;
    uint32_t ui32Temperature = 0;  ///< low 16 bits, signed, are the temperature
    uint32_t ui32Value = 0;        ///< carried and recorded, not interpreted
};

static_assert(sizeof(TemperatureMsg_t) == 12, "layout of the temperature message");

#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpgyroav0.h"
#include "zel/pos/vp/vpsensorclass.h"

using TemperatureMsg = TSensorMsg<TemperatureMsg_t, VP_MSG_TEMPERATURE>;

/// What the system object offers the temperature object for the AV0 values of older frames: the
/// zero-offset processor of its Kalman filter (null when there is none) and that filter's current
/// update time.
class IVPAV0Route {
public:
    virtual IGyroAV0Processor* GetGyroAV0Processor(int32_t* pi32UpdateTime) = 0;

protected:
    ~IVPAV0Route() = default;
};

/// Record-file version up to which temperature frames may carry an AV0 after each message.
constexpr uint16_t VP_TEMP_AV0_FRAME_VERSION = 6;

/// VPTemperature: the temperature's sensor object (signature 13). It reads its frames itself:
/// frames of older record files carry an AV0 per message, which goes to the zero-offset processor.
class VPTemperature : public VPFramedSensor<TemperatureMsg, VP_SIG_TEMPERATURE> {
public:
    explicit VPTemperature(VPObject* pParentObject = nullptr);

    /// Looks up the system object above this one first (none: the look-up's error, and on).
    int Create(const utUtilities_t* pUtilities, VPDiag* pDiagObject, const char* pszName,
               utSem_o* hMsgLock) override;
    int ReadVeskFromBuffer(const uint8_t* pData, uint16_t ui16Length, uint8_t ui8Swap,
                           const uint16_t* pVersion) override;
    /// Reads nothing: the frame reader above reads the messages.
    int readMessage(TemperatureMsg& msg, VPPayloadReader& reader, const uint16_t* pVersion) override;

    VPObject* pSystem;

private:
    int ReadFrame(VPPayloadReader& reader, uint16_t ui16Length, const uint16_t* pVersion);
    void HandOverAV0(uint32_t ui32AV0);
};
