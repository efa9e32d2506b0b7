// The status bytes, the age check on the manual clock, the sensor setup, the copied outputs and
// the event sends of the diagnosis service.
#include "DiagnosisFixture.h"

#include "timer/Phm_timer.h"

#include <thread>

namespace diagnosis_test {

namespace {

// These are compared as whole lines, so the monitor name and both status words must match exactly
// what the service logs.
const char* const kGnssToNominal = "Changing of state, ID =POS_Input_GNSS, prev status =Init, new status =Nominal";
const char* const kGnssToError = "Changing of state, ID =POS_Input_GNSS, prev status =Nominal, new status =Error";

/// Only the lines that record a status change.
std::vector<std::string> changes(const std::vector<std::string>& lines)
{
    std::vector<std::string> found;
    for (const auto& line : lines) {
        // With position 0, rfind can only match at the start, so a line that holds these words
        // further on is left out.
        if (line.rfind("Changing of state", 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

}  // namespace

using DiagnosisService = DiagnosisFixture;

TEST_F(DiagnosisService, InitSetsTheStartValuesAndStartsTheTimerWithATenthOfTheTimeout)
{
    EXPECT_FALSE(service.getLastRefresh(kPosInputGnss));
    service.refreshMonitor(kPosInputGnss);  // no monitor yet
    EXPECT_EQ(service.getInputStatus(), (std::array<std::uint8_t, kInputCount>{}));
    service.init(5000);
    EXPECT_EQ(log.count("DSRV", LogLevel::kInfo,
                        "enter diagnosisServiceImpl::init(), set default values, start offering services"),
              1u);
    // init takes milliseconds while the timeout is kept in microseconds: 5000 * 1000 = 5000000.
    EXPECT_EQ(service.getMonitorTimeout(), 5000000u);
    for (const DFCCId id : kDfccIds) {
        EXPECT_EQ(service.getLastRefresh(id), 0u) << std::hex << id;
    }
    EXPECT_EQ(service.getInputStatus(), (std::array<std::uint8_t, kInputCount>{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(service.getOutputStatus(), (std::array<std::uint8_t, kOutputCount>{2, 2, 0}));
    EXPECT_EQ(service.getSystemStatus(),
              (std::array<std::uint8_t, kSystemStatusSize>{0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2}));
    EXPECT_EQ(service.getMmPosition(), MmPositionRecord{});
    service.init(1000);
    // A tenth of each timeout: 5000 / 10 = 500 and 1000 / 10 = 100. The second entry shows that a
    // repeated init asks for the timer again with the new period.
    EXPECT_EQ(service.timerPeriods, (std::vector<std::int64_t>{500, 100}));
}

TEST_F(DiagnosisService, AnInputIsErrorOnlyAtATickLaterThanItsRefreshPlusTheTimeout)
{
    service.init(5000);
    // Only GNSS stays on, so the exact comparisons below see no lines from the other inputs.
    service.setSensorSetup({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    newLines();
    // The refresh lies 1000 us after the start. Measured from the start, the age at t + kTimeoutUs
    // would already exceed the limit, so staying Nominal there shows that the refresh time counts.
    const std::uint64_t t = kStartUs + 1000;
    setNow(t);
    service.refreshMonitor(kPosInputGnss);
    EXPECT_EQ(service.getLastRefresh(kPosInputGnss), t);

    service.checkMonitors();
    EXPECT_EQ(changes(newLines()), std::vector<std::string>{kGnssToNominal});
    EXPECT_EQ(service.getInputStatus()[0], kStatusNominal);

    setNow(t + kTimeoutUs);  // exactly at the limit: still Nominal, and no line for no change
    service.checkMonitors();
    EXPECT_TRUE(newLines().empty());
    EXPECT_EQ(service.getInputStatus()[0], kStatusNominal);

    setNow(t + kTimeoutUs + 1);
    // The first check turns the input to Error; the second finds it unchanged and must add neither
    // a line nor a send.
    service.checkMonitors();
    service.checkMonitors();
    const auto lines = newLines();
    EXPECT_EQ(changes(lines), std::vector<std::string>{kGnssToError});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kNotReady), 1);  // one send, nothing offered
    EXPECT_EQ(service.getInputStatus()[0], kStatusError);

    // The clock has not moved, so the new refresh has age 0 and the next check brings the input
    // from Error directly to Nominal, without passing Init.
    service.refreshMonitor(kPosInputGnss);
    service.checkMonitors();
    EXPECT_EQ(changes(newLines()),
              std::vector<std::string>{"Changing of state, ID =POS_Input_GNSS, prev status =Error, new status =Nominal"});
}

TEST_F(DiagnosisService, ASilentInputGoesFromInitToErrorOneTimeoutAfterInitOrAfterTheSetupSwitchedItOn)
{
    service.init(5000);
    newLines();
    setNow(kStartUs + kTimeoutUs);
    service.checkMonitors();
    EXPECT_EQ(service.getInputStatus()[0], kStatusInit);
    EXPECT_TRUE(changes(newLines()).empty());

    setNow(kStartUs + kTimeoutUs + 1);
    // Compared with the default setup only index 2 changes, from 0 to 1. The inputs that were on
    // already keep their age from init, so the check that follows fails them but not
    // Kamera_Position.
    service.setSensorSetup({1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0});  // Kamera_Position switched on now
    service.checkMonitors();
    const auto status = service.getInputStatus();
    EXPECT_EQ(status[0], kStatusError);
    EXPECT_EQ(status[1], kStatusError);
    EXPECT_EQ(status[2], kStatusInit);
    EXPECT_EQ(changes(newLines()).size(), 5u);  // GNSS, odometry, map, time, lines

    // Kamera_Position was switched on at kStartUs + kTimeoutUs + 1. One timeout and 1 us later is
    // kStartUs + 2 * kTimeoutUs + 2, the first moment at which it is too old. The other five are
    // in Error already and log nothing.
    setNow(kStartUs + 2 * kTimeoutUs + 2);
    service.checkMonitors();
    EXPECT_EQ(service.getInputStatus()[2], kStatusError);
    EXPECT_EQ(changes(newLines()), std::vector<std::string>{"Changing of state, ID =POS_Input_Position_FrontCamera, "
                                                            "prev status =Init, new status =Error"});
}

TEST_F(DiagnosisService, TheDefaultSetupIsLoggedInElevenLinesAndASwitchedOffInputIsNoLongerChecked)
{
    service.init(5000);
    newLines();
    // Handing the service its own default setup changes no switch, but still logs the full list
    // and moves the switched-off inputs to not available.
    service.setSensorSetup(service.getSensorSetup());
    EXPECT_EQ(newLines(), (std::vector<std::string>{
                              "=========================got new sensor setup",
                              "=========================GNSS               ON",
                              "=========================BD_Odometrie       ON",
                              "=========================Kamera_Position    OFF",
                              "=========================Kamera_Landmarken  OFF",
                              "=========================TopView_Landmarken OFF",
                              "=========================Lidar_Landmarken   OFF",
                              "=========================Radar_Landmarken   OFF",
                              "=========================BD_Karte_LVM       ON",
                              "=========================Zeitmaster         ON",
                              "=========================Kamera_BV_Linien   ON",
                              "=========================Kamera_Odometrie   OFF",
                          }));
    // In the order of the log lines: 2 (Init) for each ON, 3 (not available) for each OFF.
    EXPECT_EQ(service.getInputStatus(), (std::array<std::uint8_t, kInputCount>{2, 2, 3, 3, 3, 3, 3, 2, 2, 2, 3}));

    service.refreshMonitor(kPosInputGnss);
    service.checkMonitors();
    EXPECT_EQ(service.getInputStatus()[0], kStatusNominal);
    newLines();
    service.setSensorSetup({0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0});
    auto lines = newLines();
    EXPECT_TRUE(changes(lines).empty());
    // kNotReady is logged for a send while nothing is offered, so a count of 0 shows that
    // switching an input off sends no event.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kNotReady), 0);
    EXPECT_EQ(service.getInputStatus()[0], kStatusNotAvailable);
    service.refreshMonitor(kPosInputGnss);
    setNow(kStartUs + 3 * kTimeoutUs);
    service.checkMonitors();
    EXPECT_EQ(service.getInputStatus()[0], kStatusNotAvailable);
    // Switching the input on again starts it at Init; the earlier Nominal is not restored.
    service.setSensorSetup({1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0});
    EXPECT_EQ(service.getInputStatus()[0], kStatusInit);
}

TEST_F(DiagnosisService, OutputsCopyTheMapMatchingAndPoseGraphBytesSilentlyWhileTheyAreNeitherNominalNorOff)
{
    service.init(5000);
    newLines();
    service.systemStatus[12] = 1;
    service.checkMonitors();
    EXPECT_EQ(service.getOutputStatus()[0], 1);
    EXPECT_EQ(service.getOutputStatus()[1], 2);  // the pose-graph byte is still Init
    EXPECT_TRUE(changes(newLines()).empty());

    service.systemStatus[12] = 0;
    // The flag is stored inverted, as a status: true gives 0 and false gives 1.
    service.setZavState(true);
    EXPECT_EQ(service.getSystemStatus()[1], 0);
    service.refreshMonitor(kPosOutputDeadReckoning);
    service.checkMonitors();
    EXPECT_EQ(service.getOutputStatus()[1], kStatusNominal);
    service.setZavState(false);
    EXPECT_EQ(service.getSystemStatus()[1], 1);
}

TEST_F(DiagnosisService, WithoutAThreadForTheSendTheEventStillGoesOutFromTheCaller)
{
    offer();
    // launchSend now throws std::system_error, as std::async does when no thread can be started.
    // The service must catch it and send by itself, or the tester would receive nothing.
    service.noThreads = true;
    service.refreshMonitor(kPosInputGnss);
    service.checkMonitors();
    EXPECT_EQ(log.count("DSRV", LogLevel::kInfo,
                        "diagnosticMonitorServiceImpl::sendEvent(), id 8638721 (0x83d101) = POS_Input_GNSS, action 0 "
                        "= kPassed"),
              1u);
    EXPECT_TRUE(tester.waitForMonitorActions(1, kLimit));
}

TEST_F(DiagnosisService, EachChangeSendsOneEventWithItsLogLineAndTheKtnMonitorsAlwaysPass)
{
    offer();
    service.refreshMonitor(kPosInputGnss);
    service.checkMonitors();
    setNow(kStartUs + kTimeoutUs + 1);
    service.checkMonitors();
    service.checkMonitors();
    EXPECT_EQ(log.count("DSRV", LogLevel::kInfo,
                        "diagnosticMonitorServiceImpl::sendEvent(), id 8638721 (0x83d101) = POS_Input_GNSS, action 1 "
                        "= kFailed"),
              1u);
    service.reportStatusChange(kKtnServiceRegistryNotAttainable);
    // Seven events in all: GNSS passed, five failures after the timeout (GNSS, odometry, map, time
    // and lines, the inputs that are on by default), and the KTN report.
    ASSERT_TRUE(tester.waitForMonitorActions(7, kLimit));
    const auto received = actions();
    // The other inputs send events too, so the GNSS ones are picked out; the list keeps their
    // order, passed before failed.
    const std::vector<std::pair<std::uint32_t, int>> gnss = [&] {
        std::vector<std::pair<std::uint32_t, int>> found;
        for (const auto& a : received) {
            if (a.first == kPosInputGnss) {
                found.push_back(a);
            }
        }
        return found;
    }();
    EXPECT_EQ(gnss, (std::vector<std::pair<std::uint32_t, int>>{{kPosInputGnss, 0}, {kPosInputGnss, 1}}));
    EXPECT_EQ(received.back(), (std::pair<std::uint32_t, int>{kKtnServiceRegistryNotAttainable, 0}));
    EXPECT_FALSE(service.isMonitorFailed(kKtnServiceRegistryNotAttainable));
}

TEST_F(DiagnosisService, EventsBeforeTheOfferAndAfterDeinitAreOnlyLogged)
{
    service.init(5000);
    newLines();
    // Nothing is offered yet, so the report ends in one log line. The event must not be kept for
    // the later offer, as the empty action list at the end shows.
    service.reportStatusChange(kPosInputGnss);
    EXPECT_EQ(newLines(), std::vector<std::string>{kNotReady});
    service.startOfferingSkeletons();
    service.deinit();
    newLines();
    service.reportStatusChange(kPosInputGnss);
    EXPECT_EQ(newLines(), std::vector<std::string>{kNotReady});
    EXPECT_TRUE(actions().empty());
}

// The real timer: init(1000) checks every 100 ms from the start on its own thread.
TEST(DiagnosisServiceTimer, TheTimerRunsTheChecksUntilDeinit)
{
    ara::log::testing::CaptureSink log(LogLevel::kInfo);
    // Declared before the service and so destroyed after it, which keeps the runtime alive until
    // the service is gone.
    vo::com::runtime::Component_singleton runtime("", false);
    diagnosisServiceImpl service;
    service.init(1000);
    service.startOfferingSkeletons();
    // One refresh is enough: with a timeout of 1000 ms and a check every 100 ms the input stays
    // Nominal for about a second, which a poll every 10 ms can hardly miss.
    service.refreshMonitor(kPosInputGnss);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (service.getInputStatus()[0] != kStatusNominal && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(service.getInputStatus()[0], kStatusNominal);
    service.deinit();
    service.deinit();
    EXPECT_FALSE(service.areSkeletonsOffered());
}

}  // namespace diagnosis_test
