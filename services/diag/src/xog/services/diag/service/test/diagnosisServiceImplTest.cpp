#include "xog/services/diag/service/MonitorStatus.h"
#include "xog/services/diag/service/diagnosisServiceImpl.h"
#include "xog/services/diag/testsupport/RecordingDiagnosis.h"

#include "ara/log/capture.h"
#include "ara/time/manual_time.h"

#include <gtest/gtest.h>

namespace xog::services::positioning::datatypes {
struct DT_positions_struct {};
struct DT_posMapInfo_struct {};
}  // namespace xog::services::positioning::datatypes

namespace diagnosis_test {

using namespace diagnosisService;
using ara::log::LogLevel;
using xog::services::positioning::datatypes::DT_posMapInfo_struct;
using xog::services::positioning::datatypes::DT_positions_struct;

constexpr std::int64_t kNowUs = 5000123;

class DiagnosisService : public ::testing::Test {
protected:
    ara::time::testing::ManualTime clock{kNowUs * 1000};
    ara::log::testing::CaptureSink log;
    diagnosisServiceImpl service;
};

TEST_F(DiagnosisService, InitSetsTheStartValuesAndOneMonitorPerEvent)
{
    EXPECT_FALSE(service.getLastRefresh(kPosInputGnss));
    service.refreshMonitor(kPosInputGnss);  // no monitor yet
    service.init(5000);
    EXPECT_EQ(log.count("DSRV", LogLevel::kInfo,
                        "enter diagnosisServiceImpl::init(), set default values, start offering services"),
              1u);
    EXPECT_EQ(service.getMonitorTimeout(), 5000000u);
    for (const DFCCId id : kDfccIds) {
        EXPECT_EQ(service.getLastRefresh(id), 0u) << std::hex << id;
    }
    const std::array<std::uint8_t, kInputCount> inits{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    EXPECT_EQ(service.getInputStatus(), inits);
    EXPECT_EQ(service.getOutputStatus(), (std::array<std::uint8_t, kOutputCount>{2, 2, 0}));
    EXPECT_EQ(service.systemStatus,
              (std::array<std::uint8_t, kSystemStatusSize>{0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2}));
    EXPECT_EQ(service.getSensorSetup(), (SensorSetup{1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0}));
}

TEST_F(DiagnosisService, RefreshesMarkKnownMonitorsOnly)
{
    service.init(5000);
    service.refreshMonitor(kPosInputOdometry);
    service.refreshMonitor(0x123456);
    EXPECT_EQ(service.getLastRefresh(kPosInputOdometry), static_cast<std::uint64_t>(kNowUs));
    EXPECT_EQ(service.getLastRefresh(kPosInputGnss), 0u);
    EXPECT_FALSE(service.getLastRefresh(0x123456));

    clock.advanceMilliseconds(7);
    service.setMmPosition(DT_positions_struct{}, DT_posMapInfo_struct{});
    EXPECT_EQ(service.getLastRefresh(kPosOutputMapMatched), static_cast<std::uint64_t>(kNowUs + 7000));
}

TEST_F(DiagnosisService, SensorSetupIsLoggedAndSetsTheInputStatus)
{
    service.init(5000);
    service.setSensorSetup(SensorSetup{1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0});
    log.clear();
    service.setSensorSetup(SensorSetup{1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 2});
    const std::vector<std::string> expected{
        "=========================got new sensor setup",
        "=========================GNSS               ON",
        "=========================BD_Odometrie       ON",
        "=========================Kamera_Position    OFF",
        "=========================Kamera_Landmarken  OFF",
        "=========================TopView_Landmarken OFF",
        "=========================Lidar_Landmarken   OFF",
        "=========================Radar_Landmarken   OFF",
        "=========================BD_Karte_LVM       OFF",
        "=========================Zeitmaster         ON",
        "=========================Kamera_BV_Linien   ON",
        "=========================Kamera_Odometrie   ON",
    };
    EXPECT_EQ(log.texts("DSRV"), expected);
    // NotAvailable inputs switched on become Init, off ones NotAvailable.
    EXPECT_EQ(service.getInputStatus(), (std::array<std::uint8_t, kInputCount>{2, 2, 3, 3, 3, 3, 3, 3, 2, 2, 2}));
    EXPECT_EQ(service.getSensorSetup(), (SensorSetup{1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 2}));
}

TEST_F(DiagnosisService, ZavStateAndRepeatedStopsTouchOnlyTheirBytes)
{
    service.init(5000);
    service.startOfferingSkeletons();
    service.setZavState(false);
    EXPECT_EQ(service.systemStatus[1], kStatusError);
    service.setZavState(true);
    EXPECT_EQ(service.systemStatus[1], kStatusNominal);
    const auto before = service.systemStatus;
    service.deinit();
    service.deinit();
    EXPECT_EQ(service.systemStatus, before);
    EXPECT_EQ(service.getLastRefresh(kPosInputTime), 0u);
}

TEST_F(DiagnosisService, TheDoubleRecordsCallsInOrderAndKeepsTheirEffect)
{
    diagnosisService::testing::RecordingDiagnosis diagnosis;
    int positions = 0;
    diagnosis.onMmPosition = [&](const DT_positions_struct&, const DT_posMapInfo_struct&) { ++positions; };
    diagnosis.init(5000);
    diagnosis.startOfferingSkeletons();
    diagnosis.setSensorSetup(SensorSetup{1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0});
    diagnosis.refreshMonitor(kPosInputPositionFrontCamera);
    diagnosis.setZavState(false);
    diagnosis.setMmPosition(DT_positions_struct{}, DT_posMapInfo_struct{});
    diagnosis.deinit();
    const std::vector<std::string> expected{
        "init 5000", "startOfferingSkeletons", "setSensorSetup 1 1 0 0 0 0 0 1 1 1 0",
        "refreshMonitor 0x83D10E", "setZavState 0", "setMmPosition", "deinit",
    };
    EXPECT_EQ(diagnosis.calls(), expected);
    EXPECT_EQ(positions, 1);
    EXPECT_EQ(diagnosis.systemStatus[1], kStatusError);
    EXPECT_EQ(diagnosis.getLastRefresh(kPosInputPositionFrontCamera), static_cast<std::uint64_t>(kNowUs));
}

}  // namespace diagnosis_test
