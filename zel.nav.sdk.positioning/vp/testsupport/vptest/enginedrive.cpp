// EngineDrive: the engine built from its system file and fed with a drive.
#include "vptest/enginedrive.h"

#include <string>
#include <vector>

#include "utio.h"
#include "utlist.h"
#include "vptest/memoryio.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpplcycle.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpsignatures.h"
#include "zel/pos/vp/vpspeedfilter.h"

namespace vptest {

namespace {

// The objects the drive's messages are for and the sections the build needs.
std::string systemFile()
{
    // Each host name is written twice from the same constant, as a value under [VP System] and as
    // the header of its own section, so the two cannot drift apart.
    return std::string("[VP System]\nGPS = ") + VP_HOST_NAME_GPS + "\nAngularVelocity = " + VP_HOST_NAME_ANGVEL +
           "\nTemperature = " + VP_HOST_NAME_TEMP + "\n\n[VP SYS]\n\n[VP PL]\n\n[VP FL]\n\n[VP DIL]\n\n[" +
           VP_HOST_NAME_GPS + "]\nVPBUFFERSIZE = 50\n[" + VP_HOST_NAME_ANGVEL + "]\n[" + VP_HOST_NAME_TEMP + "]\n";
}

}  // namespace

// Generates the whole drive at once but leaves the engine unbuilt, so build() has to succeed
// before the first epoch.
EngineDrive::EngineDrive(const vpdrive::DriveConfig& config, uint32_t ui32MemoryLimit)
    : m_Config(config), m_Drive(vpdrive::generateDrive(config)), m_Host(ui32MemoryLimit), m_pSystem(new VPSystem()),
      m_NextEpoch(config.startTimeMs + 1000)
{
}

EngineDrive::~EngineDrive()
{
    // Runs in the destructor body because m_Host, with the memory and locks given to the system,
    // is still alive here; the members go only afterwards.
    if (m_pSystem) {
        (void)m_pSystem->DestroyAll();
    }
}

int EngineDrive::build(Wheels wheels)
{
    int rc = vpSysCreate(m_pSystem.get(), &m_Host.utilities());
    if (rc < 0) {
        return rc;
    }
    m_Network.setSegmentAdder(vpPLPoolAddPLSeg);
    m_Network.install();
    const std::string text = systemFile();
    // The spare 16 bytes keep the capacity above the text length, so setContent() does not cut the
    // text.
    MemoryIO file(m_Host.utilities(), static_cast<uint32_t>(text.size() + 16));
    file.setContent(std::vector<uint8_t>(text.begin(), text.end()));
    rc = m_pSystem->SysFromConfig(file.handle(), m_Host.messageLock().handle());
    // Uncalibrated wheels stop here, leaving the rear axle as SysFromConfig() left it.
    if (rc < 0 || wheels == Wheels::Uncalibrated) {
        return rc;
    }
    // Both init functions run before the distance per pulse and its variance are assigned, so the
    // calibrated values are the ones that remain.
    VPSpeedFilterState_t wheel;
    vpFilterStateInit(&wheel);
    vpSpeedFilterInit(&wheel);
    wheel.dDpp = m_Config.distancePerPulse;
    wheel.dDppVariance = 1e-4;
    DWSSensorProcessor& rear = m_pSystem->fl.kf.rearDWS;
    rear.setWheelRecords(wheel, wheel);
    // The two heading records carry their own distance per pulse and are set in addition to the
    // wheel records.
    rear.aRecords[DWS_HEADING_LEFT].dDpp = m_Config.distancePerPulse;
    rear.aRecords[DWS_HEADING_RIGHT].dDpp = m_Config.distancePerPulse;
    rear.dWheelTrack = m_Config.track;
    return 0;
}

int EngineDrive::epoch(uint32_t t)
{
    // m_Next survives between calls, so a message that was accepted is not fed again. The loop
    // stops at the first message later than t, which relies on the messages being in time order.
    // After an error m_Next still points to the failed message, and the next call starts with it.
    for (; m_Next < m_Drive.messages.size() && m_Drive.messages[m_Next].timeStamp <= t; ++m_Next) {
        const std::unique_ptr<ISensorMessage> msg = vpdrive::toSensorMessage(m_Drive.messages[m_Next]);
        const int rc = vpFLProcessMessage(&m_pSystem->fl, msg.get());
        if (rc < 0) {
            return rc;
        }
    }
    uint32_t ui32Out = 0;
    // Counted from t, not from the previous plan, and set before the calculation, so a failing
    // calculation still moves on: with a period of 1000, epoch(5000) sets 6000.
    m_NextEpoch = t + m_Config.gnssPeriodMs;
    return CalcCurrentPosition(&m_pSystem->pl, static_cast<int32_t>(t), t, &ui32Out);
}

int EngineDrive::step()
{
    return epoch(m_NextEpoch);
}

const PLOutCandidate* EngineDrive::best() const
{
    void* pItem = nullptr;
    // List positions count from 1, so this reads the head of the list.
    if (utListGetItem(m_pSystem->pl.hPOCandidates, 1, &pItem) < 0) {
        return nullptr;
    }
    return static_cast<const PLOutCandidate*>(pItem);
}

const vpdrive::DriveTruth& EngineDrive::truthAt(uint32_t t) const
{
    // Needs at least one truth step, in ascending time. Steps at 0, 100 and 200 give the one at
    // 100 for t = 150; a t before the first step gives the first.
    const vpdrive::DriveTruth* pTruth = &m_Drive.truth.front();
    for (const vpdrive::DriveTruth& truth : m_Drive.truth) {
        if (truth.timeStamp > t) {
            break;
        }
        pTruth = &truth;
    }
    return *pTruth;
}

}  // namespace vptest
