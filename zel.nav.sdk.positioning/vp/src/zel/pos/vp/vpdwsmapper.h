// DWSSensorMapper: the sensor object that hands each differential wheel-pulse message to the
// sensor object of its wheel.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpsensorobject.h"

class VPDiffSpeedPulse;

class DWSSensorMapper : public ISensorObject {
public:
    static constexpr uint32_t kWheels = 4;

    explicit DWSSensorMapper(VPObject* pParentObject = nullptr);

    int Destroy() override;
    int Create(const utUtilities_t* pUtilities, VPDiag* pDiag, const char* pszName, utSem_o* hMessageLock) override;
    /// 1 when the message went to the sensor registered for its wheel; 0 drops it.
    int ProcessMessage(const ISensorMessage* pMsg) override;
    int SkipVeskMsg() override { return -1; }
    int ClearBuffer() override { return 1; }
    int CreateVesk(uint32_t) override { return 0; }
    int WriteVeskToBuffer(utMem_o*, uint16_t*, uint8_t**, uint16_t) override { return 0; }
    int ReadVeskFromBuffer(const uint8_t*, uint16_t, uint8_t, const uint16_t*) override { return 0; }
    int SaveRuntime(uint8_t, RawMemBuffer*, uint16_t*, uint16_t) override { return 0; }
    int RestoreRuntime(RawMemBuffer*) override { return 0; }
    /// Registers the sensor of wheel 1 to 4 (1); another index answers 0.
    virtual int setWheelSensor(VPDiffSpeedPulse* pSensor, uint32_t ui32Index);
    /// The sensor of wheel 1 to 4, else null.
    virtual VPDiffSpeedPulse* getWheelSensor(uint32_t ui32Index) const;

private:
    VPDiffSpeedPulse* m_apWheels[kWheels + 1] = {};  ///< by wheel index; 0 is the spare link
};
