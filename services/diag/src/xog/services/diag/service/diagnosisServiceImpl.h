// The application's diagnosis service: keeps the status of every monitored input, output and
// subsystem, the last refresh of each monitor and the sensor setup. This body offers no skeleton,
// runs no monitor timer and sends no event.
#pragma once

#include "xog/services/diag/service/DFCCId.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace ara::log {
class Logger;
}

namespace xog::services::positioning::datatypes {
struct DT_positions_struct;
struct DT_posMapInfo_struct;
}  // namespace xog::services::positioning::datatypes

namespace diagnosisService {

inline constexpr std::size_t kInputCount = 11;
inline constexpr std::size_t kOutputCount = 3;
inline constexpr std::size_t kSystemStatusSize = 14;
inline constexpr std::size_t kMmPositionSize = 25;

/// One byte per input in the order of the input table, nonzero meaning configured.
using SensorSetup = std::array<std::uint8_t, kInputCount>;

/// The application writes `systemStatus` directly (bytes 1, 2, 12, 13) from its start-up and its
/// pose-graph thread; every other member is read and written under the service's own mutex.
class diagnosisServiceImpl {
public:
    using DT_positions_struct = xog::services::positioning::datatypes::DT_positions_struct;
    using DT_posMapInfo_struct = xog::services::positioning::datatypes::DT_posMapInfo_struct;

    diagnosisServiceImpl();
    virtual ~diagnosisServiceImpl();
    diagnosisServiceImpl(const diagnosisServiceImpl&) = delete;
    diagnosisServiceImpl& operator=(const diagnosisServiceImpl&) = delete;

    /// Start values of every status, the monitor time-out and one monitor per event, each
    /// refreshed at 0.
    virtual void init(std::uint64_t timeoutMs);
    virtual void startOfferingSkeletons();
    /// Nothing was offered, so nothing stops; any number of calls is harmless.
    virtual void deinit();

    /// The monitor's last refresh becomes now; an id without monitor (also before init) is ignored.
    virtual void refreshMonitor(DFCCId id);
    /// Copies the setup, logs it and sets off inputs to NotAvailable, on inputs that are not
    /// Nominal to Init.
    virtual void setSensorSetup(const SensorSetup& setup);
    /// Byte 1 of the system status: 0 when ok, else 1.
    virtual void setZavState(bool ok);
    /// Refreshes the map-matched output's monitor; raises nothing.
    virtual void setMmPosition(const DT_positions_struct& position, const DT_posMapInfo_struct& mapInfo);

    /// The payload of the system status data identifier; the application writes entries itself.
    std::array<std::uint8_t, kSystemStatusSize> systemStatus{};

    std::array<std::uint8_t, kInputCount> getInputStatus() const;
    std::array<std::uint8_t, kOutputCount> getOutputStatus() const;
    SensorSetup getSensorSetup() const;
    std::uint64_t getMonitorTimeout() const;
    /// The last refresh of the event's monitor in microseconds; empty without a monitor.
    std::optional<std::uint64_t> getLastRefresh(DFCCId id) const;

private:
    ara::log::Logger& logger;
    std::array<std::uint8_t, kInputCount> inputStatus{};
    std::array<std::uint8_t, kOutputCount> outputStatus{};
    std::array<std::uint8_t, kMmPositionSize> mmPosition{};
    SensorSetup sensorSetup;
    std::map<DFCCId, std::uint64_t> monitors;
    std::uint64_t monitorTimeout = 0;
    mutable std::mutex mutex;
};

}  // namespace diagnosisService
