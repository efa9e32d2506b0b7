// DataProcessor: one calculation, its result record, the forced GPS position after a restart and
// the runtime saves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "veskcore/positioning/Candidate.h"
#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/PositioningConfig.h"
#include "veskcore/positioning/VeskMonitorLock.h"
#include "veskcore/positioning/VeskTime.h"
#include "vesktools/CandidateStore.h"
#include "vesktools/DataProcessor.h"
#include "vesktools/PositioningData.h"
#include "vesktools/PositioningManager.h"
#include "zel/common/logging/Logger.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/pos/vp/geometry/vpgeometry.h"

namespace vesktools {

using veskcore::Error;
using veskcore::Sint32;
using veskcore::Sint64;
using veskcore::Uint32;
using zel::common::logging::LogLevel;

namespace {

std::atomic<Uint32> g_CalculationCount{0};

/// The fix types after which the GNSS position may be forced onto the engine.
constexpr Sint32 kForceFixTypes[] = {2, 3};
constexpr Sint32 kMaxLongitude = 18000000;
constexpr Sint32 kMaxLatitude = 9000000;
constexpr float kMetresPerCentimetre = 0.01f;
constexpr double kDegreesPerMillidegree = 0.001;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr double kMaxSpeedStdDev = 10.0;
/// 1e-7 degree to the middleware's 360/2^32 degree, as the forced-position line prints it.
constexpr Sint64 kGeoFactorNumerator = 1193046471;
constexpr Sint64 kGeoFactorDenominator = 1000000000;
constexpr Uint32 kLeftWheel = 1;
constexpr Uint32 kRightWheel = 2;
constexpr int kBestCandidate = 1;

constexpr const char* kCalcPos = "DataProc:calcPos ";
constexpr const char* kUseDbase = " bUseDbase: ";
constexpr const char* kCouldUseDatabase = " couldUseDatabase: ";
constexpr const char* kDatabaseUsable = " isDatabaseUsable: ";
constexpr const char* kRoadNetwork = " isRoadNetworkAvailable: ";
constexpr const char* kSegmentCount = " m_SegmentCount. ";
constexpr const char* kCandidateConfidence = " m_CandidateConfidence: ";
constexpr const char* kUtcTime = "drData.utcTimeMs ";
constexpr const char* kForceZero = "DataProc: forceCalc: Cand-Pos: 0,0\n";
constexpr const char* kForceRaw =
    "DataProc: forceCalc RAW: Cand-Pos: la:%d, lo:%d - GNSS-Pos: la:%d(%d), lo:%d(%d) \n";
constexpr const char* kForceDistance = "DataProc: forceCalc Dist: %d\n";
constexpr const char* kForceFinished = "DataProc: forceCalc: finished\n";

zel::common::logging::Logger& timingsLogger()
{
    static zel::common::logging::Logger logger(DataProcessor::kTimingsLoggerName);
    return logger;
}

/// |value| added to sum, held at the largest 32-bit value instead of overflowing.
Sint32 addAbsolute(Sint32 sum, Sint32 value)
{
    const Sint64 total = static_cast<Sint64>(sum) + std::llabs(static_cast<Sint64>(value));
    return static_cast<Sint32>(std::min<Sint64>(total, std::numeric_limits<Sint32>::max()));
}

/// The square root of a variance; 0 for one that is not positive or not finite.
double deviation(double variance)
{
    return std::isfinite(variance) && variance > 0.0 ? std::sqrt(variance) : 0.0;
}

Sint32 toGeoUnits(Sint32 value)
{
    return static_cast<Sint32>(static_cast<Sint64>(value) * kGeoFactorNumerator / kGeoFactorDenominator);
}

}  // namespace

Uint32 DataProcessor::getCalculationCount()
{
    return g_CalculationCount.load();
}

bool DataProcessor::calcPos()
{
    if (m_bDILPlayback && m_Replay.phase != kReplaying) {
        if (!m_pTool->playStep(static_cast<veskcore::Candidate*>(nullptr), nullptr) && m_pOwner != nullptr) {
            m_pOwner->setState(kStatePlaybackCompleted);
        }
    }
    Error error;
    m_pTool->calculate(&error);
    logMapState();
    const bool succeeded = error.isOk();
    if (succeeded && mayWriteRuntime(false)) {
        m_SaveWatch.start();
        saveRuntime(true);
    }
    return succeeded;
}

void DataProcessor::logMapState()
{
    veskcore::MapMatchingState state;
    Error dropped;
    if (!m_pTool->getMapMatchingState(state, &dropped)) {
        return;
    }
    const Uint32 count = ++g_CalculationCount;
    if (state.useDatabase && state.couldUseDatabase && state.databaseUsable && state.roadNetworkAvailable &&
        state.segmentCount > 0 && count % kMapLogInterval != 0) {
        return;
    }
    ZEL_LOG(logger(), LogLevel::Info,
            veskcore::VeskTime::getTickCount() << ' ' << kCalcPos << kUseDbase << int{state.useDatabase}
                                               << kCouldUseDatabase << int{state.couldUseDatabase} << kDatabaseUsable
                                               << int{state.databaseUsable} << kRoadNetwork
                                               << int{state.roadNetworkAvailable} << kSegmentCount << state.segmentCount
                                               << kCandidateConfidence << m_pTool->getCandidateConfidence());
}

bool DataProcessor::mayWriteRuntime(bool force)
{
    if (m_pConfig == nullptr || !m_pConfig->isSaveRuntimeFileEnabled() || m_bDILPlayback) {
        return false;
    }
    if (m_bSaveRequested && !m_Replay.done) {
        return m_HeadingCorrectionSum > kHeadingSumForSave || m_DistanceCorrectionSum > kDistanceSumForSave;
    }
    const Sint32 interval = m_pConfig->getRuntimeInfoSaveIntervalMillis();
    if (interval <= 0) {
        return force;
    }
    return m_SaveWatch.getElapsedMilliseconds() > interval || force;
}

void DataProcessor::saveRuntime(bool /*force*/)
{
    veskcore::VeskMonitorLock lock(m_Monitor);
    if (!mayWriteRuntime(true)) {
        return;
    }
    Error dropped;
    m_pTool->saveRuntimeInformation(false, &dropped);
    m_bSaveRequested = false;
    m_pTool->flushDILRecord();
}

void DataProcessor::addCorrections()
{
    Sint32 distance = 0;
    Sint32 headingDifference = 0;
    m_pTool->getDistanceInfo(distance, headingDifference);
    m_HeadingCorrectionSum = addAbsolute(m_HeadingCorrectionSum, headingDifference);
    m_DistanceCorrectionSum = addAbsolute(m_DistanceCorrectionSum, distance);
}

void DataProcessor::publishResult(std::unique_ptr<PositioningSensorData> pSensorCopy,
                                  const veskcore::PositioningTool::LaneMatchProcessorPtr& pLaneMatch)
{
    auto pData = std::make_unique<PositioningData>();
    pData->setPositioningMode(m_pConfig != nullptr ? static_cast<Sint32>(m_pConfig->getPositioningToolMode()) : 0);
    pData->setStatus(m_pOwner != nullptr ? m_pOwner->getState() : kStateNone);
    if (pSensorCopy) {
        pSensorCopy->setGNSSOnly(m_pTool->getSensorMode());
        double variance = 0.0;
        double scale = 0.0;
        std::int16_t normalisation = 0;
        Uint32 time = 0;
        if (m_pTool->getAVScaleInfo(variance, scale, normalisation, time)) {
            pSensorCopy->setAVLearningResult(variance, scale, static_cast<std::uint16_t>(normalisation),
                                             static_cast<Sint32>(time));
        }
        PositioningSensorData* pCopy = pSensorCopy.release();
        pData->setSensorData(pCopy);
    }
    fillPositioningData(*pData, pLaneMatch);
    if (m_bPublishingMuted || m_pOwner == nullptr) {
        return;
    }
    m_pOwner->publish(pData.release());
}

void DataProcessor::fillPositioningData(PositioningData& data,
                                        const veskcore::PositioningTool::LaneMatchProcessorPtr& pLaneMatch)
{
    Sint32 latitude = 0;
    Sint32 longitude = 0;
    Sint32 heading = 0;
    m_pTool->getGPSPositionInfo(latitude, longitude, heading);
    data.setGNSSPosition(static_cast<Sint32>(static_cast<Sint64>(latitude) * 100),
                         static_cast<Sint32>(static_cast<Sint64>(longitude) * 100), heading);
    if (data.hasSensorData()) {
        data.setAltitude(data.getSensorData()->getAltitude());
    }
    data.setNewPositionData(m_pTool->hasNewPositionData() == 1 ? 1 : 0);

    auto* pStore = new CandidateStore();
    if (fillCandidates(*pStore, pLaneMatch)) {
        pStore->setCandidateConfidence(m_pTool->getCandidateConfidence());
        const Sint32 setPositions = m_pTool->getSetPositionCount();
        if (setPositions >= 0) {
            pStore->setSetPositionCount(setPositions);
        }
        data.setCandidates(pStore);
        fillLearnedValues(data);
    } else {
        delete pStore;
    }
    fillDRData(data);
    fillSensorStatus(data);
}

bool DataProcessor::fillCandidates(CandidateStore& store,
                                   const veskcore::PositioningTool::LaneMatchProcessorPtr& pLaneMatch)
{
    store.clear();
    for (Sint32 n = kBestCandidate;; ++n) {
        veskcore::Candidate candidate;
        if (!m_pTool->getEngineCandidate(n, candidate)) {
            break;
        }
        candidate.setTimeStamp(static_cast<Sint32>(m_pTool->getLastTimestamp()));
        if (n == kBestCandidate && pLaneMatch) {
            zel::common::system::MutexGuard guard(pLaneMatch->getMutex());
            candidate.setLaneData(pLaneMatch->getLaneResult());
        }
        store.add(candidate);
        if (candidate.getProbability() == veskcore::Candidate::kInvalidProbability) {
            break;
        }
    }
    if (store.size() == 0) {
        return false;
    }
    store.normalizeProbabilities();
    return true;
}

void DataProcessor::fillLearnedValues(PositioningData& data)
{
    Sint32 left = 0;
    Sint32 right = 0;
    std::int16_t leftLevel = 0;
    std::int16_t rightLevel = 0;
    std::int16_t count = 0;
    m_pTool->getDistPerPulse(kLeftWheel, &left, &leftLevel, &count);
    m_pTool->getDistPerPulse(kRightWheel, &right, &rightLevel, &count);
    data.setDistPerPulse(static_cast<Sint32>((static_cast<Sint64>(left) + right) / 2));
    data.setLearnLevel(static_cast<std::uint16_t>(std::max(leftLevel, rightLevel)));
    veskcore::DRState dr;
    if (m_pTool->getDRState(dr)) {
        const double diagonal = dr.position.adCovariance[0] + dr.position.adCovariance[3];
        data.setPositionAccuracy(static_cast<Sint32>(deviation(diagonal) * VP_CM_PER_FIXED));
    }
}

void DataProcessor::fillDRData(PositioningData& data)
{
    veskcore::DRState dr;
    if (!m_pTool->getDRState(dr)) {
        return;
    }
    const Sint32 speed = dr.speed == veskcore::DRState::kNoSpeed ? 0 : dr.speed;
    DRData out;
    out.longitude = std::clamp(dr.position.i32Lon, -kMaxLongitude, kMaxLongitude);
    out.latitude = std::clamp(dr.position.i32Lat, -kMaxLatitude, kMaxLatitude);
    out.heading = dr.heading;
    out.speed = static_cast<float>(speed) * kMetresPerCentimetre;
    const float radians = static_cast<float>(dr.heading * kDegreesPerMillidegree) * kRadiansPerDegree;
    out.velocityCos = std::cos(radians) * out.speed;
    out.velocitySin = std::sin(radians) * out.speed;
    out.speedStdDev =
        static_cast<float>(std::clamp(deviation(dr.speedVariance) * kMetresPerCentimetre, 0.0, kMaxSpeedStdDev));
    out.headingStdDev = static_cast<float>(deviation(dr.headingVariance) * kDegreesPerMillidegree);
    out.utcTimeMs = m_pTool->getPlayTime();
    ZEL_LOG(timingsLogger(), LogLevel::Trace, veskcore::VeskTime::getTickCount() << ' ' << kUtcTime << out.utcTimeMs);
    out.latency = static_cast<Sint32>(veskcore::VeskTime::getTickCount32() - m_pTool->getLastTimestamp());
    data.setDRData(out);
}

void DataProcessor::fillSensorStatus(PositioningData& data)
{
    veskcore::WheelCalibration wheels[veskcore::kCalibratedWheels];
    if (!m_pTool->getWheelCalibrations(wheels)) {
        return;
    }
    WheelSensorStatus status;
    for (int i = 0; i < veskcore::kCalibratedWheels; ++i) {
        status.wheels[i].calibrationValue = wheels[i].value;
        status.wheels[i].calibrationCounter = wheels[i].counter;
        status.wheels[i].unitCode = WheelStatus::kUnitFilled;
        status.wheels[i].state = wheels[i].state;
    }
    data.setSensorStatus(status);
}

void DataProcessor::forceCalc(const PositioningSensorData& sensorCopy)
{
    const Sint32 fixType = sensorCopy.getFixType();
    if (std::find(std::begin(kForceFixTypes), std::end(kForceFixTypes), fixType) == std::end(kForceFixTypes)) {
        return;
    }
    veskcore::Candidate candidate;
    if (!m_pTool->getEngineCandidate(kBestCandidate, candidate) || !candidate.isGeoPositionValid()) {
        return;
    }
    const auto geo = candidate.getGeoPosition();
    if (geo.getLatitude() == 0 && geo.getLongitude() == 0) {
        std::printf("%s", kForceZero);
        std::fflush(stdout);
        return;
    }
    std::printf(kForceRaw, candidate.getLatitude(), candidate.getLongitude(), sensorCopy.getLatitude(),
                toGeoUnits(sensorCopy.getLatitude()), sensorCopy.getLongitude(), toGeoUnits(sensorCopy.getLongitude()));
    std::fflush(stdout);
    const Sint32 distance = m_pTool->getCandidateGpsDistance();
    std::printf(kForceDistance, distance);
    std::fflush(stdout);
    if (distance < 0) {
        return;
    }
    const veskcore::ForceGPSOnlyCalcSetting sample{static_cast<Uint32>(fixType), sensorCopy.getHDOP(),
                                                   static_cast<Uint32>(distance)};
    if (m_pConfig != nullptr && m_pConfig->isForceGPSOnlyCalc(sample)) {
        (void)m_pTool->forceGPSPosition();
    }
    m_bForceCalc = false;
    std::printf("%s", kForceFinished);
    std::fflush(stdout);
}

}  // namespace vesktools
