// Reverse-gear message of the engine (message type 8) and its sensor object VPReverse.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpsensorclass.h"

struct ReverseMsg_t {
    uint32_t ui32TimeStamp = 0;
    uint8_t ui8Reverse = 0;        ///< non-zero: reverse gear engaged
    uint32_t ui32Status = 0;       ///< 0 valid
    uint32_t ui32Reason = 0;       ///< reason code handed on with a failure report
};

using ReverseMsg = TSensorMsg<ReverseMsg_t, VP_MSG_REVERSE>;

/// VPReverse: the reverse gear's sensor object (signature 9).
class VPReverse : public VPFramedSensor<ReverseMsg, VP_SIG_REVERSE> {
public:
    explicit VPReverse(VPObject* pParentObject = nullptr);
};
