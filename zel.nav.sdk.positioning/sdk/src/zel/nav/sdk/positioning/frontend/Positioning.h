// Positioning: the SDK component through which the application drives the positioning framework
// and the engine; it owns the positioning managers of the three modes with their sensor
// managers, the configuration check, the providers and the sensor-message listener.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "veskcore/positioning/DatabaseEvent.h"
#include "vesktools/PositioningListener.h"
#include "zel/common/system/Mutex.h"
#include "zel/nav/sdk/positioning/frontend/GnssTimeProvider.h"
#include "zel/nav/sdk/positioning/frontend/IPositioning.h"
#include "zel/nav/sdk/positioning/frontend/IPositioningControl.h"
#include "zel/nav/sdk/positioning/frontend/PlaybackIniConfig.h"
#include "zel/nav/sdk/positioning/frontend/PositionProvider.h"
#include "zel/nav/sdk/positioning/frontend/ZELSensorMessageListener.h"

namespace veskcore {
class PositioningConfig;
class PositioningTool;
}  // namespace veskcore

namespace vesktools {
class PositioningManager;
class SensorManager;
}  // namespace vesktools

namespace zel::nav::sdk::positioning {

class VPConfigCheckThread;
class ZELSensorManager;

/// No exception leaves it. The life-cycle lock serialises initPos, StartPos and StopPos between
/// the application, the configuration check and a playback's return to live; the component's
/// mutex serialises newPositioningData.
class Positioning : public IPositioning, public vesktools::PositioningListener, public IPositioningControl {
public:
    static constexpr const char* kComponentName = "Positioning";
    /// The timer period of the playback sensor managers.
    static constexpr std::int32_t kPlaybackPeriodMs = 200;
    /// The mask the component listens with.
    static constexpr std::int32_t kListenerMask = 1;

    using RoutingQueryPtr = veskcore::DatabaseEvent::RoutingQueryPtr;
    using LaneQueryPtr = veskcore::DatabaseEvent::LaneQueryPtr;
    using HybridMapServicePtr = veskcore::DatabaseEvent::HybridMapServicePtr;
    using MiddlewarePlugin = veskcore::DatabaseEvent::MiddlewarePlugin;

    /// Makes the positioning tool of a manager's mode; null means the engine's own tool.
    using ToolFactory = std::function<std::unique_ptr<veskcore::PositioningTool>(std::int32_t mode)>;

    /// Builds the managers and registers them under their modes; the files are those of the
    /// configuration check.
    explicit Positioning(const ModeCheckFiles& files = ModeCheckFiles(), const ToolFactory& tools = ToolFactory());
    ~Positioning() override;
    Positioning(const Positioning&) = delete;
    Positioning& operator=(const Positioning&) = delete;

    // ISdkComponent
    /// "Positioning", whatever setName stored.
    SdkResult getName(std::string& name) override;
    SdkResult getVersion(SdkVersion& version) override;
    /// Live mode with the start preset, then the configuration check; code kStartFailed and state 0
    /// when a step fails.
    SdkResult start() override;
    /// The engine built from `config` and started, without the configuration check: the one start
    /// of the engine, for start() and for tools that start it with a configuration of their own;
    /// code kStartFailed and state 0 when a step fails.
    SdkResult start(const veskcore::PositioningConfig& config);
    SdkResult stop() override;
    SdkResult getState(std::int32_t& state) override;

    // IPositioning
    IGNSSTimeProvider& getGNSSTimeProvider() override;
    IPositionProvider& getPositionProvider() override;
    ISensorMessageListener& getSensorMessageListener() override;
    void setName(const std::string& name) override;
    /// Queues the reset of the learned values on the active manager; kNoManager without one.
    SdkResult resetLearningValues() override;
    bool requestRuntimeSave() override;

    /// One calculation result, on the publisher thread of the active manager.
    void newPositioningData(const vesktools::PositioningData& data) override;

    /// Posts the open-database event to the live manager; true in every case.
    bool openDB(RoutingQueryPtr pRoutingQuery, LaneQueryPtr pLaneQuery, MiddlewarePlugin* pPlugin,
                HybridMapServicePtr pHybridMapService, const std::string& version);
    /// Posts the close-database event (saving the runtime first when asked); true in every case.
    bool closeDB(bool saveRuntime);

    // IPositioningControl: the steps of the life cycle, also used by the configuration check.
    bool initPos(const veskcore::PositioningConfig& config) override;
    bool startPos() override;
    bool stopPos() override;
    bool requestActiveRuntimeSave() override;
    veskcore::PositioningConfig getFallbackConfig() const override;
    void returnToLive() override;

private:
    /// The manager and the sensor manager of one mode (both null for a mode without them).
    struct ModeSlot {
        std::int32_t mode;
        vesktools::PositioningManager* pManager;
        vesktools::SensorManager* pSensors;
    };

    ModeSlot slotFor(std::int32_t mode) const;
    vesktools::PositioningManager* activeManager() const;
    /// This component's manager of the mode; null for a mode without one.
    vesktools::PositioningManager* managerFor(std::int32_t mode) const;
    vesktools::SensorManager* sensorManagerFor(std::int32_t mode) const;
    void shutdownManagers();
    void registerManagers();

    std::unique_ptr<ZELSensorManager> m_pLiveSensors;
    std::unique_ptr<vesktools::SensorManager> m_pDILSensors;
    std::unique_ptr<vesktools::SensorManager> m_pNMEASensors;
    std::unique_ptr<vesktools::PositioningManager> m_pLiveManager;
    std::unique_ptr<vesktools::PositioningManager> m_pDILManager;
    std::unique_ptr<vesktools::PositioningManager> m_pNMEAManager;
    std::unique_ptr<veskcore::PositioningConfig> m_pFallbackConfig;
    std::unique_ptr<veskcore::PositioningConfig> m_pActiveConfig;
    zel::common::system::Mutex m_Mutex;
    std::recursive_mutex m_LifecycleLock;
    std::atomic<std::int32_t> m_State{kStateStopped};
    std::string m_Name;
    std::unique_ptr<VPConfigCheckThread> m_pConfigCheck;
    PositionProvider m_PositionProvider;
    GnssTimeProvider m_GnssTimeProvider;
    ZELSensorMessageListener m_SensorMessageListener{&m_GnssTimeProvider};
    std::int32_t m_LastValidAltitude = 0;
    std::uint32_t m_ResultCount = 0;
    /// The mode of the active configuration, read by the publisher thread.
    std::atomic<std::int32_t> m_ActiveMode{LIVE};
    bool m_bCheckStarted = false;
    ModeCheckFiles m_Files;
};

}  // namespace zel::nav::sdk::positioning
