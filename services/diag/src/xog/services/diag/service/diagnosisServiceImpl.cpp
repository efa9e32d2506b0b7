#include "xog/services/diag/service/diagnosisServiceImpl.h"

#include "xog/services/diag/service/MonitorStatus.h"

#include "ara/log/logging.h"
#include "timeutils/timeutils.h"

#include <string>

namespace diagnosisService {

namespace {

constexpr const char* kContextId = "DSRV";
constexpr const char* kContextDescription = "diagnosisServiceImpl class own context";
constexpr const char* kInitText = "enter diagnosisServiceImpl::init(), set default values, start offering services";
constexpr const char* kSetupText = "=========================got new sensor setup";
constexpr const char* kOnText = "ON";
constexpr const char* kOffText = "OFF";

constexpr SensorSetup kDefaultSensorSetup{1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0};

/// The setup log line of each input, its name padded to 19 characters.
constexpr const char* kSetupLines[kInputCount] = {
    "=========================GNSS               ",
    "=========================BD_Odometrie       ",
    "=========================Kamera_Position    ",
    "=========================Kamera_Landmarken  ",
    "=========================TopView_Landmarken ",
    "=========================Lidar_Landmarken   ",
    "=========================Radar_Landmarken   ",
    "=========================BD_Karte_LVM       ",
    "=========================Zeitmaster         ",
    "=========================Kamera_BV_Linien   ",
    "=========================Kamera_Odometrie   ",
};

/// The system status after init: pose-graph fusion, LBL, map matching and lane matching Init.
constexpr std::array<std::uint8_t, kSystemStatusSize> kInitialSystemStatus{
    kStatusNominal, kStatusInit, 0, kStatusInit, 0, 0, 0, 0, 0, 0, 0, 0, kStatusInit, kStatusInit};
constexpr std::array<std::uint8_t, kOutputCount> kInitialOutputStatus{kStatusInit, kStatusInit, kStatusNominal};

constexpr std::size_t kZavStateByte = 1;
constexpr std::uint64_t kMicrosecondsPerMillisecond = 1000;

}  // namespace

diagnosisServiceImpl::diagnosisServiceImpl()
    : logger(ara::log::CreateLogger(kContextId, kContextDescription)), sensorSetup(kDefaultSensorSetup)
{
}

diagnosisServiceImpl::~diagnosisServiceImpl() = default;

void diagnosisServiceImpl::init(std::uint64_t timeoutMs)
{
    logger.LogInfo() << kInitText;
    std::lock_guard<std::mutex> lock(mutex);
    inputStatus.fill(kStatusInit);
    outputStatus = kInitialOutputStatus;
    systemStatus = kInitialSystemStatus;
    mmPosition.fill(0);
    monitorTimeout = timeoutMs * kMicrosecondsPerMillisecond;
    for (const DFCCId id : kDfccIds) {
        monitors[id] = 0;
    }
}

void diagnosisServiceImpl::startOfferingSkeletons() {}

void diagnosisServiceImpl::deinit() {}

void diagnosisServiceImpl::refreshMonitor(DFCCId id)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto monitor = monitors.find(id);
    if (monitor != monitors.end()) {
        monitor->second = static_cast<std::uint64_t>(timeutils::getInstance()->getTimeUs());
    }
}

void diagnosisServiceImpl::setSensorSetup(const SensorSetup& setup)
{
    std::lock_guard<std::mutex> lock(mutex);
    sensorSetup = setup;
    logger.LogInfo() << kSetupText;
    for (std::size_t input = 0; input < kInputCount; ++input) {
        const bool on = setup[input] != 0;
        logger.LogInfo() << std::string(kSetupLines[input]) + (on ? kOnText : kOffText);
        if (!on) {
            inputStatus[input] = kStatusNotAvailable;
        } else if (inputStatus[input] != kStatusNominal) {
            inputStatus[input] = kStatusInit;
        }
    }
}

void diagnosisServiceImpl::setZavState(bool ok)
{
    systemStatus[kZavStateByte] = ok ? kStatusNominal : kStatusError;
}

void diagnosisServiceImpl::setMmPosition(const DT_positions_struct&, const DT_posMapInfo_struct&)
{
    diagnosisServiceImpl::refreshMonitor(kPosOutputMapMatched);  // not a call of the application
}

std::array<std::uint8_t, kInputCount> diagnosisServiceImpl::getInputStatus() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return inputStatus;
}

std::array<std::uint8_t, kOutputCount> diagnosisServiceImpl::getOutputStatus() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return outputStatus;
}

SensorSetup diagnosisServiceImpl::getSensorSetup() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return sensorSetup;
}

std::uint64_t diagnosisServiceImpl::getMonitorTimeout() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return monitorTimeout;
}

std::optional<std::uint64_t> diagnosisServiceImpl::getLastRefresh(DFCCId id) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto monitor = monitors.find(id);
    if (monitor == monitors.end()) {
        return std::nullopt;
    }
    return monitor->second;
}

}  // namespace diagnosisService
