// The positioning tool's reads of the engine for a calculation's result, and its commands.
#include <cstdio>

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/PCAResetLearningValues.h"
#include "veskcore/positioning/PositioningTool.h"
#include "zel/pos/vp/vpdwsproc.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vppl.h"

namespace veskcore {

namespace {

constexpr ReportSite kStateWithoutMapMatcher{9, 901};
const char* const kResetLearningValues = "PosTool: m_pFL->resetLearningValues";

/// The calibration of the wheels of one axle's processor into out[0] (left) and out[1] (right).
void readAxle(const DWSSensorProcessor& axle, WheelCalibration* out)
{
    const int records[2] = {DWS_ACTIVE_LEFT, DWS_ACTIVE_RIGHT};
    // The processor is calibrated once a wheel pair went through it; before that its state is
    // whether calibration is enabled.
    const Sint32 state = axle.hasWheelData() ? 1 : static_cast<Sint32>(axle.ui8CalEnabled);
    for (int side = 0; side < 2; ++side) {
        out[side].value = axle.aRecords[records[side]].dDpp;
        out[side].counter = axle.aRecords[records[side]].i16LearnCount;
        out[side].state = state;
    }
}

}  // namespace

bool PositioningTool::getMapMatchingState(MapMatchingState& out, Error* pError)
{
    if (m_pPL == nullptr) {
        report(pError, kStateWithoutMapMatcher, 0);
        return false;
    }
    VeskSimpleMutexLocker lock(m_EngineMutex);
    out.useDatabase = m_pPL->bUseDbase != 0;
    out.couldUseDatabase = m_pPL->couldUseDatabase();
    out.databaseUsable = m_pPL->isDatabaseUsable();
    out.roadNetworkAvailable = m_pPL->isRoadNetworkAvailable();
    out.segmentCount = m_pPL->liveSegmentCount;
    return true;
}

bool PositioningTool::getDRState(DRState& out)
{
    if (m_pFL == nullptr) {
        return false;
    }
    VeskSimpleMutexLocker lock(m_EngineMutex);
    int32_t gpsReset = 0;
    (void)vpFLGetDRPositionCB(m_pFL, &out.position, &gpsReset);
    int32_t heading = 0;
    if (FLGetDRHeadingCB(m_pFL, &heading, &out.headingVariance) == 0) {
        out.heading = heading;
    }
    int32_t speed = 0;
    if (FLGetSpeedCB(m_pFL, &speed, &out.speedVariance) == 0) {
        out.speed = speed;
    }
    return true;
}

bool PositioningTool::getWheelCalibrations(WheelCalibration (&out)[kCalibratedWheels])
{
    if (m_pFL == nullptr) {
        return false;
    }
    VeskSimpleMutexLocker lock(m_EngineMutex);
    readAxle(*m_pFL->kf.getFrontDWSProcessor(), &out[0]);
    readAxle(*m_pFL->kf.getRearDWSProcessor(), &out[2]);
    return true;
}

void PositioningTool::executeCommand(IPosCmdAction* pCommand)
{
    if (dynamic_cast<PCAResetLearningValues*>(pCommand) == nullptr || m_pFL == nullptr) {
        return;
    }
    std::printf("%s\n", kResetLearningValues);
    std::fflush(stdout);
    VeskSimpleMutexLocker lock(m_EngineMutex);
    (void)m_pFL->resetLearningValues();
}

}  // namespace veskcore
