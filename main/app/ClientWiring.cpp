// The wiring of the service clients to the application's consumers, and the consumers of GNSS
// quality and satellites, odometry, visual positions, lane markings and time samples.
#include "app/posApplication.h"

#include "egoconversions/MotionToEgoData.h"
#include "egoconversions/VisualPositionToEgoData.h"
#include "timeutils/timeutils.h"
#include "xog/services/diag/service/DFCCId.h"

#include "ara/log/logging.h"

#include <future>
#include <system_error>

using pos::egodata::TEgoData;
using pos::egoconversions::convertMotionToEgoData;
using pos::egoconversions::convertVisualPositionToEgoData;
using pos::timeutils::timeutils;

namespace {

constexpr const char* kTimesText = "Times struct received from Timemaster: ";
constexpr const char* kTypeMissingText = "type missing, ";
constexpr const char* kOffsetMissingText = "pltOffset missing";

/// The qualifier value of a driving direction that may be used.
constexpr std::uint32_t kDirectionValid = 0;
constexpr std::uint32_t kDirectionForward = 1;
constexpr std::uint32_t kDirectionBackward = 2;
constexpr std::uint32_t kDirectionNone = 3;
constexpr std::uint64_t kNanosecondsPerMicrosecond = 1000;

std::uint32_t directionCode(float direction)
{
    if (direction < 0.0f) {
        return kDirectionBackward;
    }
    return direction > 0.0f ? kDirectionForward : kDirectionNone;
}

}  // namespace

void posApplication::initGnssClient()
{
    gnssClient::GnssCallbacks callbacks;
    callbacks.positionsQuality = [this](const GnssQuality& q) { onGnssPositionsQuality(q); };
    callbacks.posGnssSatInfos = [this](std::vector<GnssSatInfo> s) { onGnssSatInfos(s); };
    callbacks.positions = [this](const GnssPositions& p) { onGnssPositions(p); };
    gnssClient.setCallbacks(std::move(callbacks));
    gnssClient.init();
}

void posApplication::initOdometryClient()
{
    odometryClient.setMotionCallback([this](odometryClient::MotionStruct m) { onMotion(m); });
    odometryClient.init();
}

void posApplication::initVisualOdometryClient()
{
    visualOdometryClient.setVisualPositionsCallback([this](VisualPositions v) { onVisualPositions(v); });
    visualOdometryClient.init();
}

void posApplication::initLaneMarkingsClient()
{
    // Every line of a camera frame: lane matching takes the camera's lines only side by side.
    laneMarkingsClient.setLineFramesCallback([this](std::vector<Lines> frame) { onLaneMarkingFrame(frame); });
    laneMarkingsClient.setScenariosCallback([this](Scenarios s) { onLaneMarkingScenarios(s); });
    laneMarkingsClient.init();
}

void posApplication::initDiagnosticDataDistClient()
{
    if (params.useDiagnosticZavConfiguration) {
        diagDataDistClient.setZavConfigurationHandler([this](const diagDataDistClient::ZavConfiguration& c) {
            zav_params::onZavConfiguration(params, zavSync, c, diagDataDistClient, diagnosis);
        });
    } else {
        diagnosis.setSensorSetup(diagDataDistClient.getSensorSetup());
    }
    diagDataDistClient.setDataValuesHashHandler([this](xog::services::diagnosticdatadistribution::datatypes::
                                                           DT_dataValuesHash_struct /*ignored*/) {
        try {
            std::async(std::launch::async, [this] { diagDataDistClient.updateAdaptationValues(); }).wait();
        } catch (const std::system_error&) {
            // No thread for the task: this notification reads nothing.
        }
    });
    diagDataDistClient.init();
}

void posApplication::initLvm2Client()
{
    lvm2Client.setLinkLayerShortRangeCallback([this](LinkLayer l) { onLinkLayer(std::move(l)); });
    lvm2Client.setLaneLayerCallback([this](LaneLayer l) { onLaneLayer(std::move(l)); });
    lvm2Client.init();
}

void posApplication::initTimemasterClient()
{
    timemasterClient.setTimesCallback([this](Times t) { onTimes(t); });
    timemasterClient.init();
}

void posApplication::onGnssPositionsQuality(const GnssQuality& quality)
{
    if (params.recievedGNSSDataLogging) {
        gnssClient.printPositionsQuality(quality);
    }
    if (sensorMessageListener) {
        sensorMessageListener->onGnssPositionsQuality(quality);
    }
    diagnosis.refreshMonitor(diagnosisService::kPosInputGnss);
}

void posApplication::onGnssSatInfos(const std::vector<GnssSatInfo>& satellites)
{
    if (sensorMessageListener) {
        sensorMessageListener->onGnssSatInfos(satellites);
    }
    diagnosis.refreshMonitor(diagnosisService::kPosInputGnss);
}

void posApplication::onMotion(const odometryClient::MotionStruct& motion)
{
    const std::int64_t now = timeutils::getInstance()->getTimeUs();
    if (params.zavEnabled && !zavDriver.gnssAccepted()) {
        // The graph waits for GNSS: the sample is dropped, but the input is alive.
        diagnosis.refreshMonitor(diagnosisService::kPosInputOdometry);
        return;
    }
    if (motion.velocities.velocity) {
        outputContext.vehicleSpeed.store(*motion.velocities.velocity);
        if (sensorMessageListener) {
            sensorMessageListener->onOdometryVelocity(*motion.velocities.velocity);
        }
    }
    const auto& info = motion.additionalVehicleMotionInformations;
    if (info.drivDirProbConfidence && static_cast<std::uint32_t>(*info.drivDirProbConfidence) == kDirectionValid &&
        info.drivDirProb) {
        outputContext.vehicleDirection.store(*info.drivDirProb);
        outputContext.drivingDirectionCode.store(directionCode(*info.drivDirProb));
    }
    const TEgoData record = convertMotionToEgoData(motion);
    odometryAges.record(record.timeStamp, now);
    odometryRing.push(record);
    diagnosis.refreshMonitor(diagnosisService::kPosInputOdometry);
}

void posApplication::onVisualPositions(const VisualPositions& positions)
{
    const std::int64_t now = timeutils::getInstance()->getTimeUs();
    const TEgoData record = convertVisualPositionToEgoData(positions);
    visualAges.record(record.timeStamp, now);
    visualRing.push(record);
    diagnosis.refreshMonitor(diagnosisService::kPosInputOdometryFrontCamera);
    diagnosis.refreshMonitor(diagnosisService::kPosInputPositionFrontCamera);
}

void posApplication::onLaneMarkingFrame(const std::vector<Lines>& frame)
{
    if (sensorMessageListener) {
        sensorMessageListener->onLaneMarkingFrame(frame);
    }
    diagnosis.refreshMonitor(diagnosisService::kPosInputBvLines);
}

void posApplication::onLaneMarkingScenarios(const Scenarios& /*scenarios*/)
{
    diagnosis.refreshMonitor(diagnosisService::kPosInputBvLines);
}

void posApplication::onTimes(const Times& times)
{
    {
        auto line = ara::log::LogInfo();
        line << kTimesText;
        if (times.type) {
            line << static_cast<std::uint32_t>(*times.type);
        } else {
            line << kTypeMissingText;
        }
        if (times.pltOffset) {
            line << *times.pltOffset;
        } else {
            line << kOffsetMissingText;
        }
    }
    if (times.type && *times.type == xog::services::time::datatypes::TimeType::Offset && times.pltOffset) {
        timeutils::getInstance()->setOffset(*times.pltOffset / kNanosecondsPerMicrosecond);
    }
    diagnosis.refreshMonitor(diagnosisService::kPosInputTime);
}
