// DWSSensorMapper: wheel links and the routing of wheel-pulse messages.
#include "zel/pos/vp/vpdwsmapper.h"

#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpsignatures.h"

// Routes each differential pulse message to the sensor registered for its wheel index. Sensors
// must be linked with setWheelSensor first, since messages for an empty slot are dropped. The
// links are not owned: Destroy forgets them without deleting the sensors.
DWSSensorMapper::DWSSensorMapper(VPObject* pParentObject)
    : ISensorObject(VP_SIG_NONE, "DWSSensorMapper", pParentObject)
{
}

int DWSSensorMapper::Destroy()
{
    for (VPDiffSpeedPulse*& pWheel : m_apWheels) {
        pWheel = nullptr;
    }
    return 0;
}

int DWSSensorMapper::Create(const utUtilities_t*, VPDiag*, const char*, utSem_o*)
{
    return 0;
}

int DWSSensorMapper::ProcessMessage(const ISensorMessage* pMsg)
{
    const auto* pPulses = dynamic_cast<const DiffSpeedPulseMsg*>(pMsg);
    if (pPulses == nullptr) {
        return 0;
    }
    const uint32_t ui32Wheel = pPulses->m_msg.ui32WheelIndex;
    VPDiffSpeedPulse* pSensor = getWheelSensor(ui32Wheel);
    // setWheelSensor does not compare the sensor's own wheel type with the slot, so a mismatch
    // shows up here and drops the message.
    if (pSensor == nullptr || pSensor->GetWheelType() != ui32Wheel) {
        return 0;
    }
    // The sensor's answer is ignored; 1 reports delivery, not acceptance.
    pSensor->ProcessMessage(pMsg);
    return 1;
}

int DWSSensorMapper::setWheelSensor(VPDiffSpeedPulse* pSensor, uint32_t ui32Index)
{
    // Slot 0 exists but cannot be set. A null sensor is accepted and unlinks the wheel.
    if (ui32Index < 1 || ui32Index > kWheels) {
        return 0;
    }
    m_apWheels[ui32Index] = pSensor;
    return 1;
}

VPDiffSpeedPulse* DWSSensorMapper::getWheelSensor(uint32_t ui32Index) const
{
    return ui32Index >= 1 && ui32Index <= kWheels ? m_apWheels[ui32Index] : nullptr;
}
