// The application object: owns every component of the running application in a fixed order,
// wires the service clients to its consumers and runs the pose-graph and map-data threads.
#pragma once

#include "app/SleepUntil.h"
#include "app/ZavCycleState.h"
#include "app/ZavTiming.h"
#include "lifecycle/ComponentClientWrapper.h"
#include "lifecycle/phmClientImpl.h"
#include "mapdata/LayerRing.h"
#include "nvm/KIRONvmManager.h"
#include "output/GnssOutputContext.h"
#include "params/PosParams.h"
#include "params/ZavConfigurationHandler.h"
#include "persistency/Persistency.h"
#include "rings/SampleAgeRing.h"
#include "rings/SampleRing.h"
#include "rings/StandstillAverager.h"
#include "zav/ZavDriver.h"

#include "hybridmap/LinkSide.h"
#include "hybridmap/sdk/KIRODatabaseClient.h"
#include "hybridmap/sdk/KIROMapMatching.h"
#include "hybridmap/sdk/KIROMapMatchingPositionListener.h"
#include "hybridmap/sdk/KIROMiddlewarePlugin.h"
#include "hybridmap/sdk/KIROSensorMessageListener.h"
#include "hybridmap/store/LinkLaneInfoList.h"
#include "hybridmap/store/LinkObject.h"

#include "xog/services/diag/service/diagnosisServiceImpl.h"
#include "xog/services/diagnosticdatadistribution/client/diagDataDistClientImpl.h"
#include "xog/services/gnss/client/gnssClientImpl.h"
#include "xog/services/lanemarkings/client/laneMarkingsClientImpl.h"
#include "xog/services/lvm2/client/lvm2ClientImpl.h"
#include "xog/services/odometry/client/odometryClientImpl.h"
#include "xog/services/positioning/service/posServiceImpl.h"
#include "xog/services/time/client/TimemasterClientImpl.h"
#include "xog/services/visualodometry/client/visualOdometryClientImpl.h"
#include "zav/filter/AbsPoseFilterChain.h"
#include "zav/filter/OdometryFilterChain.h"
#include "zel/nav/sdk/positioning/frontend/Positioning.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ara::log {
class Logger;
}

class posApplication {
public:
    using GnssPositions = xog::services::gnss::datatypes::DT_positions_struct;
    using GnssQuality = xog::services::gnss::datatypes::DT_positionsQuality_struct;
    using GnssSatInfo = xog::services::gnss::datatypes::DT_posGnssSatInfos_struct;
    using VisualPositions = xog::services::visualodometry::datatypes::DT_visualPositions_struct;
    using Lines = xog::services::lanemarkings::datatypes::DT_lines_struct;
    using Scenarios = xog::services::lanemarkings::datatypes::DT_scenarios_struct;
    using Times = xog::services::time::datatypes::DT_times_struct;
    using LinkLayer = xog::services::lvm2::datatypes::DT_linkLayerShortRange_struct;
    using LaneLayer = xog::services::lvm2::datatypes::DT_laneLayer_struct;

    static constexpr const char* kEstimateLoggerId = "ESPL";
    static constexpr const char* kEstimateLoggerDescription = "estimate and send pose logger";

    /// System-status entries of the diagnosis service that the run sets after the start.
    static constexpr std::size_t kZavStatusEntry = 1;
    static constexpr std::size_t kSdkStatusEntry = 12;
    static constexpr std::size_t kLaneMatchingStatusEntry = 13;

    /// Takes the application's storage access; the tuning parameters are read from it here.
    explicit posApplication(std::unique_ptr<Persistency> storage);
    ~posApplication();
    posApplication(const posApplication&) = delete;
    posApplication& operator=(const posApplication&) = delete;

    /// Runs the application: the SDK's set-up when enabled, the start sequence, both worker
    /// threads until a stop is requested, the stop sequence; always 0.
    int main(int argc, char** argv);
    /// The start sequence: health management, diagnosis, the driver, the service, the clients.
    void init();
    /// The stop sequence: the service, the clients, diagnosis, health management, the time client.
    void deinit();
    /// The action of a signal: SIGUSR1 requests "kPrepSD", SIGUSR2 "kOn", any other the shutdown.
    void signalHandler(int signal);
    /// Sets `stopRequested` and wakes the map-data thread and the pose-graph thread's sleep.
    void requestStop();

    /// Stores latitude, longitude and yaw of the record as "lastCoordinates".
    bool storeLastPosition(const pos::egodata::TEgoData& record);
    /// The last position the pose-graph cycle sent, as the record that storeLastPosition takes.
    pos::egodata::TEgoData lastSentRecord() const;
    /// The state-management client's shutdown preparation: true when complete on return.
    bool prepareShutdown();

    // Client wiring, in the order of the start sequence.
    void initGnssClient();
    void initOdometryClient();
    void initVisualOdometryClient();
    void initLaneMarkingsClient();
    void initDiagnosticDataDistClient();
    void initLvm2Client();
    void initTimemasterClient();

    // Sample consumers.
    void onGnssPositionsQuality(const GnssQuality& quality);
    void onGnssSatInfos(const std::vector<GnssSatInfo>& satellites);
    void onGnssPositions(const GnssPositions& positions);
    void onMotion(const odometryClient::MotionStruct& motion);
    void onVisualPositions(const VisualPositions& positions);
    void onLaneMarkingFrame(const std::vector<Lines>& frame);
    void onLaneMarkingScenarios(const Scenarios& scenarios);
    void onTimes(const Times& times);
    void onLinkLayer(LinkLayer layer);
    void onLaneLayer(LaneLayer layer);

    // The pose-graph thread.
    void runZavThread();
    void zavLoop();
    void zavCycle(ZavTiming& t);
    // The steps of a cycle: the graph recreated or the input fed, the estimate, its sending;
    // zavRecreate and zavEstimate are false when the cycle ends there.
    bool zavRecreate(const ZavTiming& t, ZavCycleState& c);
    void zavFeed(ZavTiming& t, ZavCycleState& c);
    bool zavEstimate(const ZavTiming& t, ZavCycleState& c);
    void zavSend(ZavTiming& t, ZavCycleState& c);
    void keepGnssValues(const GnssPositions& positions);
    void updateHeldHeading(float course);
    void sendStandstillPosition(SampleBuffer gnss, SampleBuffer odometry);

    // The map-data thread.
    void runMapDataThread();

    // Members, in the order of construction; the threads and handlers reach them directly.
    std::unique_ptr<Persistency> persistency;                            // 2
    gnssClient::gnssClientImpl gnssClient;                               // 3
    odometryClient::odometryClientImpl odometryClient;                   // 4
    visualOdometryClient::visualOdometryClientImpl visualOdometryClient; // 5
    laneMarkingClient::laneMarkingsClientImpl laneMarkingsClient;        // 6
    diagDataDistClient::diagDataDistClientImpl diagDataDistClient;       // 7
    diagnosisService::diagnosisServiceImpl diagnosis;                    // 8
    posServiceImpl positioningService;                                   // 9
    lvm2Client::lvm2ClientImpl lvm2Client;                               // 10
    phmClient::phmClientImpl phmClient;                                  // 11
    TimemasterClient::TimemasterClientImpl timemasterClient;             // 12
    pos::output::GnssOutputContext outputContext;                        // 13
    ZavDriver::Library zavLib;                                           // 14
    SampleRing gnssRing;                                                 // 15
    SampleRing odometryRing;                                             // 16
    SampleRing visualRing;                                               // 17
    LinkLayerRing linkLayerRing;                                         // 18
    LaneLayerRing laneLayerRing;                                         // 19
    ZAV_Filter::OdometryFilterChain odometryChain;                       // 20
    ZAV_Filter::AbsPoseFilterChain gnssChain;                            // 21
    ZAV_Filter::AbsPoseFilterChain visualChain;                          // 22
    SampleAgeRing gnssAges;                                              // 23
    SampleAgeRing odometryAges;                                          // 24
    SampleAgeRing visualAges;                                            // 25
    ara::log::Logger& estimateLogger;                                    // 26
    float heldHeading = 0.0f;                                            // 27
    std::atomic<bool> stopRequested{false};                              // 28
    SleepStop sleepStop;  ///< ends the pose-graph thread's sleeps with the stop
    StandstillAverager standstill;                                       // 29
    /// 30 to 37, the object pools first: the pools outlive every holder of link objects (the link
    /// side's own parts and the members from 38 on); no member before 30 holds one.
    hybridmap::LinkSide linkSide;
    std::unique_ptr<hybridmap::KIROSensorMessageListener> sensorMessageListener;    // 38
    hybridmap::KIROMapMatchingPositionListener mapMatchingPositionListener;         // 39
    ZavParamsSync zavSync;                                               // 40, 41: flags and lock
    std::condition_variable mapDataWakeUp;                               // 42
    std::mutex mapDataMutex;
    KIRONvmManager nvmManager;                                           // 43
    bool standstillOutputActive = false;                                 // 44
    std::unique_ptr<hybridmap::KIROMapMatching> mapMatching;                        // 45
    std::unique_ptr<hybridmap::KIRODatabaseClient> databaseClient;
    std::unique_ptr<hybridmap::KIROMiddlewarePlugin> middlewarePlugin;
    std::uint8_t sdkCompanionByte = 0;
    std::uint64_t intervalUs = 100000;                                   // 46
    PosParams params;                                                    // 47
    ZavDriver zavDriver;                                                 // 48
    ZavTiming zavTiming;                                                 // 49
    std::unique_ptr<zel::nav::sdk::positioning::Positioning> positioning; // 50
    ComponentClientWrapper stateClient;                                  // 51

    /// Set once the first batch of map data has opened the database.
    bool firstBatchDone = false;
    /// The code of the SDK's start (0 before it ran).
    std::int32_t sdkStartResult = 0;
    /// What the shutdown preparation did with the last position.
    enum class PreparedPosition { none, stored, notStored };
    std::atomic<PreparedPosition> preparedPosition{PreparedPosition::none};

private:
    void startSdk();
    void stopSdk();
    /// The diagnosis system status of the SDK, lane matching and the pose graph, and the sensor
    /// setup without the inputs that are off.
    void reportStartStatus();
};
