// A sensor object over a small test message, in the frame form the template classes use: a kind
// byte 0, the time stamp and one value.
#pragma once

#include <vector>

#include "zel/pos/vp/vpsensorobject.h"

namespace vp_test {

struct TestMsg_t {
    uint32_t ui32TimeStamp;
    int32_t i32Value;
};

using TestMsg = TSensorMsg<TestMsg_t, 99>;
using OtherMsg = TSensorMsg<TestMsg_t, 98>;

constexpr uint32_t kTestMessageBytes = 9;

class TestSensor : public VPSensorObject<TestMsg, VP_SIG_ANGVEL> {
public:
    explicit TestSensor(VPObject* pParent = nullptr, uint64_t ui64Entries = VP_SENSOR_DEFAULT_ENTRIES)
        : VPSensorObject(pParent, VP_NAME_ANGVEL, ui64Entries)
    {
    }

    void writeMessage(const TestMsg& msg, uint8_t** ppCursor, uint16_t* pCount) override
    {
        vpWriteUint8(0, ppCursor, pCount);
        vpWriteUint32(msg.m_msg.ui32TimeStamp, ppCursor, pCount);
        vpWriteUint32(static_cast<uint32_t>(msg.m_msg.i32Value), ppCursor, pCount);
    }

    int readMessage(TestMsg& msg, VPPayloadReader& reader, const uint16_t*) override
    {
        if (reader.U8() != 0) {
            return VP_ERR_FAIL(nullptr, VP_ERR_FILE, "TestSensor::readMessage Invalid MsgType in file");
        }
        msg.m_msg.ui32TimeStamp = reader.U32();
        msg.m_msg.i32Value = reader.I32();
        return 0;
    }

    int Put(uint32_t ui32Time, int32_t i32Value)
    {
        const TestMsg msg(TestMsg_t{ui32Time, i32Value});
        return vpBufferPutMsg(&msg);
    }

    /// Takes every message of the window (and older unconsumed ones) as the fusion layer would,
    /// up to the step time; returns their values.
    std::vector<int32_t> Consume(uint32_t ui32StepTime = UINT32_MAX)
    {
        std::vector<int32_t> values;
        for (;;) {
            TestMsg* pMsg = nullptr;
            if (vpBufferVeskGetNext(&pMsg, 1) < 0 || pMsg == nullptr) {
                break;
            }
            (void)vpBufferRewindVeskMsg(pMsg);
            if (pMsg->getTimeStamp() > ui32StepTime) {
                break;
            }
            values.push_back(pMsg->m_msg.i32Value);
            (void)SkipVeskMsg();
        }
        return values;
    }
};

}  // namespace vp_test
