// The sensor message that requests one calculation; it never enters the engine.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpsensormessage.h"

namespace vesktools {

class CalcPositionMessage : public ISensorMessage {
public:
    static constexpr int kMsgType = 11;

    CalcPositionMessage() = default;
    CalcPositionMessage(const CalcPositionMessage&) = default;
    CalcPositionMessage& operator=(const CalcPositionMessage&) = default;

    uint32_t getTimeStamp() const override { return 0; }
    int getMsgType() const override { return kMsgType; }
    ISensorMessage* clone() const override { return new CalcPositionMessage(); }
};

}  // namespace vesktools
