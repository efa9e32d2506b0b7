// The bridge of the application's service inputs into the SDK's sensor messages.
#pragma once

#include "hybridmap/engine/messages/OdometryMotion.h"
#include "zel/nav/sdk/positioning/frontend/IGNSSTimeProvider.h"
#include "zel/nav/sdk/positioning/frontend/ISensorMessageListener.h"

#include "ara/log/logger.h"
#include "xog/services/gnss/datatypes/DT_posGnssSatInfos_struct.h"
#include "xog/services/gnss/datatypes/DT_positionsQuality_struct.h"
#include "xog/services/gnss/datatypes/DT_positions_struct.h"
#include "xog/services/lanemarkings/datatypes/DT_lines_struct.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace pos::egodata {
struct TEgoData;
}

namespace compatibility {

/// The SDK's sensor-message operations, as the bridge's primary base.
class ZELSensorMessageListener {
public:
    virtual ~ZELSensorMessageListener() = default;
    virtual void onNewMessage(const zel::nav::sdk::positioning::GNSSMessage& message) = 0;
    virtual void onNewMessage(const zel::nav::sdk::positioning::DWSSensorData& message) = 0;
    virtual void onNewMessage(const zel::nav::sdk::positioning::OpticalLaneMarkingData& message) = 0;
    virtual void onNewMessage(const zel::nav::sdk::positioning::OpticalLaneMarkingDataArr& message) = 0;
    virtual void onNewMessage(const zel::nav::sdk::positioning::DigitalBarometerData& message) = 0;
};

}  // namespace compatibility

namespace hybridmap {

/// Called from the binding threads and the pose-graph thread. The GNSS road (quality, satellites,
/// positions) and the pose-graph road exclude each other by the position-source flag, which is set
/// before the clients start; the lane-marking road has its own message. So no road shares a member
/// with another that runs at the same time and the object takes no lock.
class KIROSensorMessageListener : public compatibility::ZELSensorMessageListener,
                                  public zel::nav::sdk::positioning::ISensorMessageListener {
public:
    static constexpr const char* kContextId = "SMSGL";
    static constexpr const char* kContextDescription = "KIROSensorMessageListener class own context";
    static constexpr std::uint32_t kDefaultMmPositionIntervalMs = 1000;

    KIROSensorMessageListener(zel::nav::sdk::positioning::IGNSSTimeProvider* timeProvider,
                              zel::nav::sdk::positioning::ISensorMessageListener* sdkListener);
    ~KIROSensorMessageListener() override = default;

    void setZavDrAsPositionSource(bool enabled) { m_zavDrAsPositionSource = enabled; }
    void setMmPositionInterval(std::uint32_t intervalMs) { m_mmPositionIntervalMs = intervalMs; }
    void setZavPositionInterval(std::uint32_t intervalMs) { m_zavPositionIntervalMs = intervalMs; }

    bool onGnssPositionsQuality(const xog::services::gnss::datatypes::DT_positionsQuality_struct& quality);
    bool onGnssSatInfos(const std::vector<xog::services::gnss::datatypes::DT_posGnssSatInfos_struct>& satellites);
    bool onGnssPosition(const xog::services::gnss::datatypes::DT_positions_struct& position);
    bool onZavPosition(const pos::egodata::TEgoData& estimate);
    /// The odometry's longitudinal velocity (m/s, negative reversing). While it is fresh, a
    /// pose-graph message carries the odometry's motion (`gnssmessage::OdometryMotion`): what the
    /// vehicle drove since the last estimate, against the vehicle's heading while reversing; the
    /// engine takes its map-matching distance from it. The estimate's own velocity is the
    /// difference of two graph vertices a few tens of milliseconds apart. Returns true.
    bool onOdometryVelocity(float velocity);
    bool onLaneMarkingLines(const xog::services::lanemarkings::datatypes::DT_lines_struct& lines);
    /// One camera frame, every line of a lines sample, as one message of the lines in the sample's
    /// order, each with the header of the frame (the engine takes the first four). False, and
    /// nothing sent, for a frame without lines.
    bool onLaneMarkingFrame(const std::vector<xog::services::lanemarkings::datatypes::DT_lines_struct>& lines);

    /// The SDK's own listener receives GNSS and lane-marking messages; wheel-speed and barometer
    /// messages stop here.
    void onNewMessage(const zel::nav::sdk::positioning::GNSSMessage& message) override;
    void onNewMessage(const zel::nav::sdk::positioning::DWSSensorData& message) override;
    void onNewMessage(const zel::nav::sdk::positioning::OpticalLaneMarkingData& message) override;
    void onNewMessage(const zel::nav::sdk::positioning::OpticalLaneMarkingDataArr& message) override;
    void onNewMessage(const zel::nav::sdk::positioning::DigitalBarometerData& message) override;

    zel::nav::sdk::positioning::IGNSSTimeProvider* timeProvider() const { return m_timeProvider; }
    bool isForwardingEnabled() const { return m_forwardingEnabled.load(); }
    bool zavDrAsPositionSource() const { return m_zavDrAsPositionSource.load(); }
    std::uint32_t mmPositionInterval() const { return m_mmPositionIntervalMs.load(); }
    std::uint32_t zavPositionInterval() const { return m_zavPositionIntervalMs.load(); }
    /// The pending GNSS message: what the last send carried, with the satellite records since.
    const zel::nav::sdk::positioning::GNSSMessage& pendingGnssMessage() const { return m_gnssMessage; }

private:
    const ara::log::Logger& m_log;
    zel::nav::sdk::positioning::IGNSSTimeProvider* m_timeProvider;
    zel::nav::sdk::positioning::ISensorMessageListener* m_sdkListener;
    std::atomic<bool> m_forwardingEnabled{false};
    std::atomic<bool> m_zavDrAsPositionSource{false};
    std::atomic<std::uint32_t> m_mmPositionIntervalMs{kDefaultMmPositionIntervalMs};
    std::atomic<std::uint32_t> m_zavPositionIntervalMs{0};
    /// `timeutils::getTimeMs` of the last forwarded GNSS message, of either road.
    std::atomic<std::uint64_t> m_lastForwardedMs{0};
    gnssmessage::OdometryMotion m_motion;
    std::uint16_t m_gnssSequence = 0;
    std::uint16_t m_laneSequence = 0;
    xog::services::gnss::datatypes::DT_positionsQuality_struct m_quality;
    zel::nav::sdk::positioning::GNSSMessage m_gnssMessage{};
    zel::nav::sdk::positioning::OpticalLaneMarkingData m_laneMessage{};

    /// The header of a lane-marking message sent now, with the next sequence number.
    void stampLaneMessage(zel::nav::sdk::positioning::SensorCommonData& header, std::uint32_t timeStamp,
                          std::uint16_t sequence) const;
};

}  // namespace hybridmap
