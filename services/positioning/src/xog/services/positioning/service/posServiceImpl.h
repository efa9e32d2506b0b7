// The application's provider of the Positioning service: owns the skeleton, gives both fields a
// value before the offer, and publishes the map-matched and dead-reckoned positions, sending the
// dead-reckoned one as map-matched when no map-matched position went out for a while.
#pragma once

#include "xog/services/positioning/datatypes/DT_posMapInfo_struct.h"
#include "xog/services/positioning/datatypes/DT_positions_struct.h"
#include "xog/services/positioning/service/PositionHistory.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ara::log {
class Logger;
}

namespace diagnosisService {
class diagnosisServiceImpl;
}

namespace posService {
class posServiceSkelImpl;
}

class posServiceImpl {
public:
    using DT_positions_struct = xog::services::positioning::datatypes::DT_positions_struct;
    using DT_posMapInfo_struct = xog::services::positioning::datatypes::DT_posMapInfo_struct;

    static constexpr const char* kInstance = "Positioning_ProvidedSomeipServiceInstance";
    static constexpr const char* kContextId = "PSRV";
    static constexpr const char* kContextDescription = "posServiceImpl class own context";

    /// Nothing is offered until init; `diagnosis` (not owned) gets every dead-reckoned position
    /// sent as map-matched.
    explicit posServiceImpl(diagnosisService::diagnosisServiceImpl* diagnosis);
    ~posServiceImpl();
    posServiceImpl(const posServiceImpl&) = delete;
    posServiceImpl& operator=(const posServiceImpl&) = delete;

    void setAlwaysSendAllValidPositions(bool enabled);
    void setMmNewPositionCalculationIntervalMS(std::uint32_t intervalMs);
    void setSdkPositioningEnabled(bool enabled);
    bool isSdkPositioningEnabled() const;

    /// Builds the skeleton, gives both fields their placeholder values and offers the service;
    /// exceptions of the binding leave it.
    void init();
    /// Withdraws the offer and destroys the skeleton; nothing without a skeleton.
    void deinit();

    /// Publishes the records on `positions`, or, with the option, the merged and pruned history.
    void updatePositions(const std::vector<DT_positions_struct>& positions);
    /// Notes the map-matched send time, then publishes the records on `posMapInfo`.
    void updateMapInfo(const std::vector<DT_posMapInfo_struct>& mapInfo);
    /// Publishes the dead-reckoned position, preceded by a map-matched copy and a placeholder map
    /// record when due.
    void sendDR(const DT_positions_struct& position);
    /// Publishes one placeholder position (only its time when a coordinate is missing).
    void updatePosition(std::optional<double> latitude, std::optional<double> longitude);
    /// Publishes a map record whose only member is `linkIdUpper`.
    void publishMapInfoPlaceholder(std::uint32_t linkIdUpper);
    /// Drops the history entries of the standstill position.
    void removeHistoryType3();
    /// Sets `latency` of every record from the last record's time stamp, then updatePositions.
    void updatePositionsWithLatency(std::vector<DT_positions_struct> positions);

    /// The history entries, for tests.
    std::vector<posService::PositionHistory::Entry> historyEntries() const;

private:
    void updatePositionLocked(const std::optional<double>& latitude, const std::optional<double>& longitude);
    void publishMapInfoPlaceholderLocked(std::uint32_t linkIdUpper);
    void updatePositionsLocked(const std::vector<DT_positions_struct>& positions);
    void publishPositions(const std::vector<DT_positions_struct>& positions);
    void publishMapInfo(const std::vector<DT_posMapInfo_struct>& mapInfo);

    std::unique_ptr<posService::posServiceSkelImpl> skeleton;
    ara::log::Logger& logger;
    std::uint32_t dummyMessageCounter = 0;
    std::uint32_t lastMapMatchedSendTime;
    posService::PositionHistory positionHistory;
    std::uint64_t historyAgeLimit = 5;
    bool alwaysSendAllValidPositions = false;
    bool sdkPositioningEnabled = false;
    std::uint32_t mmNewPositionCalculationIntervalMS = 1000;
    diagnosisService::diagnosisServiceImpl* diagnosis;
    /// Held across the field updates of every publishing operation: the SDK's publisher, the GNSS
    /// strand and the pose-graph thread call in at the same time.
    mutable std::mutex mutex;
};
