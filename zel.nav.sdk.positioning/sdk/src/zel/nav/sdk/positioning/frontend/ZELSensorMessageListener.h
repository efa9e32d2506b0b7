// ZELSensorMessageListener: the SDK's sensor-message listener; it turns the SDK records into
// engine sensor messages for the live sensor manager and requests a calculation per GNSS fix.
#pragma once

#include <atomic>
#include <cstdint>

#include "zel/nav/sdk/positioning/frontend/GnssTimeProvider.h"
#include "zel/nav/sdk/positioning/frontend/ISensorMessageListener.h"
#include "zel/nav/sdk/positioning/frontend/ISensorMessageSink.h"

namespace zel::nav::sdk::positioning {

/// Takes no lock: the sink serialises the engine access. The sink is switched through an atomic
/// flag read before every send, so a detach in the middle of a record stops the rest of it.
class ZELSensorMessageListener : public BaseSensorMessageListener {
public:
    /// The provider is not owned; it may be null.
    explicit ZELSensorMessageListener(GnssTimeProvider* pTimeProvider);

    /// Position, dilution, time, velocity and satellite messages, then a calculation request.
    void onNewMessage(const GNSSMessage& message) override;
    void onNewMessage(const DWSSensorData& message) override;
    void onNewMessage(const OpticalLaneMarkingData& message) override;
    void onNewMessage(const OpticalLaneMarkingDataArr& message) override;
    void onNewMessage(const DigitalBarometerData& message) override;

    /// A null sink detaches.
    void attachSensorManager(ISensorMessageSink* pSink);
    void detachSensorManager();
    bool isEnabled() const { return m_bEnabled.load(); }
    /// The 31-bit millisecond time of the last GNSS-triggered calculation request.
    std::uint32_t getLastRequestTime() const { return m_LastRequestTimeMs.load(); }

private:
    /// Hands the message to the sink while one is attached and enabled.
    void send(const ISensorMessage& message);
    void sendSatellites(const GNSSMessage& message, std::uint32_t nowMs);

    GnssTimeProvider* m_pTimeProvider;
    std::atomic<ISensorMessageSink*> m_pSink{nullptr};
    std::atomic<std::uint32_t> m_LastRequestTimeMs{0};
    std::atomic<bool> m_bEnabled{false};
};

}  // namespace zel::nav::sdk::positioning
