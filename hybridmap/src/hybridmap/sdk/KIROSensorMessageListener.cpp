/*
 * Stands between the incoming sensor data and the SDK's listener. GNSS messages and both forms of
 * lane marking messages go through unchanged on the caller's thread, the latter with a log line
 * first, while the other message types end here. The callbacks for raw service data do not look at
 * their argument and answer with a constant.
 */
#include "hybridmap/sdk/KIROSensorMessageListener.h"

#include "ara/log/logging.h"

namespace hybridmap {

namespace {

constexpr const char* kLaneMarkingSent = "OpticalLaneMarkingData sent";
constexpr const char* kLaneMarkingVectorSent = "OpticalLaneMarkingData vec sent";

}  // namespace

KIROSensorMessageListener::KIROSensorMessageListener(zel::nav::sdk::positioning::IGNSSTimeProvider* timeProvider,
                                                     zel::nav::sdk::positioning::ISensorMessageListener* sdkListener)
    : m_log(ara::log::CreateLogger(kContextId, kContextDescription)),
      m_timeProvider(timeProvider),
      m_sdkListener(sdkListener)
{
}

bool KIROSensorMessageListener::onGnssPositionsQuality(
    const xog::services::gnss::datatypes::DT_positionsQuality_struct& /*quality*/)
{
    // The arrival of a quality report is what counts: its content is not examined, and repeated
    // reports leave the flag set.
    m_forwardingEnabled.store(true);
    return true;
}

bool KIROSensorMessageListener::onGnssSatInfos(
    const std::vector<xog::services::gnss::datatypes::DT_posGnssSatInfos_struct>& /*satellites*/)
{
    return false;
}

bool KIROSensorMessageListener::onGnssPosition(const xog::services::gnss::datatypes::DT_positions_struct& /*position*/)
{
    return false;
}

bool KIROSensorMessageListener::onZavPosition(const TEgoData& /*estimate*/) { return false; }

bool KIROSensorMessageListener::onLaneMarkingLines(
    const xog::services::lanemarkings::datatypes::DT_lines_struct& /*lines*/)
{
    return true;
}

// Forwarded without a log line, unlike the lane markings. The listener pointer is used unchecked,
// so it must be non-null and outlive this object.
void KIROSensorMessageListener::onNewMessage(const zel::nav::sdk::positioning::GNSSMessage& message)
{
    m_sdkListener->onNewMessage(message);
}

void KIROSensorMessageListener::onNewMessage(const zel::nav::sdk::positioning::DWSSensorData& /*message*/) {}

void KIROSensorMessageListener::onNewMessage(const zel::nav::sdk::positioning::OpticalLaneMarkingData& message)
{
    // Logged before the call, so the line appears even if the SDK listener throws.
    m_log.LogInfo() << kLaneMarkingSent;
    m_sdkListener->onNewMessage(message);
}

void KIROSensorMessageListener::onNewMessage(const zel::nav::sdk::positioning::OpticalLaneMarkingDataArr& message)
{
    m_log.LogInfo() << kLaneMarkingVectorSent;
    m_sdkListener->onNewMessage(message);
}

void KIROSensorMessageListener::onNewMessage(const zel::nav::sdk::positioning::DigitalBarometerData& /*message*/) {}

}  // namespace hybridmap
