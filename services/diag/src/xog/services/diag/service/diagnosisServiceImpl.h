// The application's diagnosis service: the status of every monitored input, output and
// subsystem, the age check of the inputs and outputs on a 500 ms timer, the events of the
// diagnostic monitors, the records of the seven data identifiers and the skeletons that serve them.
#pragma once

#include "xog/services/diag/service/DFCCId.h"
#include "xog/services/diag/service/MmPositionRecord.h"

#include "vo/dm/types/monitor_action_type.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

namespace pos::timer {
class Phm_timer;
}

namespace ara::log {
class Logger;
}

namespace xog::services::positioning::datatypes {
struct DT_positions_struct;
struct DT_posMapInfo_struct;
}  // namespace xog::services::positioning::datatypes

namespace diagnosisService {

class InputsSkeletonImpl;
class OutputsSkeletonImpl;
class SystemSkeletonImpl;
class MmPosSkeletonImpl;
class DbServiceNotAvailableSkeletonImpl;
class DbServiceImplausibleSkeletonImpl;
class DbServiceErrorValRecSkeletonImpl;
class DiagnosticMonitorServiceSkelImpl;

inline constexpr std::size_t kInputCount = 11;
inline constexpr std::size_t kOutputCount = 3;
inline constexpr std::size_t kSystemStatusSize = 14;

/// One byte per input in the order of the input table, nonzero meaning configured.
using SensorSetup = std::array<std::uint8_t, kInputCount>;
using StatusByte = std::atomic<std::uint8_t>;

/// One byte, then bytes of any length: the record of a data-bus data identifier.
struct DataBusServiceRecord {
    std::uint8_t value = 0;
    std::vector<std::uint8_t> data;
};

/// The time of a monitor's last refresh; `present` from init on (entries are never removed).
/// `armedAt`: for an input, when init or the setup switched it on, the start of its wait for the
/// first sample; kNotArmed for every other monitor.
struct MonitorEntry {
    std::atomic<bool> present{false};
    std::atomic<std::uint64_t> lastRefresh{0};
    std::atomic<std::uint64_t> armedAt{0};
};

/// Status bytes, refresh times and the offered flag are atomic; the position record, the sensor
/// setup and the data-bus records are written and copied whole under one mutex. init,
/// startOfferingSkeletons, deinit and the destructor run one at a time.
class diagnosisServiceImpl {
public:
    using DT_positions_struct = xog::services::positioning::datatypes::DT_positions_struct;
    using DT_posMapInfo_struct = xog::services::positioning::datatypes::DT_posMapInfo_struct;
    using MonitorActionType = vo::dm::types::MonitorActionType;

    diagnosisServiceImpl();
    /// Stops the timer and every skeleton.
    virtual ~diagnosisServiceImpl();
    diagnosisServiceImpl(const diagnosisServiceImpl&) = delete;
    diagnosisServiceImpl& operator=(const diagnosisServiceImpl&) = delete;

    /// Start values of every status, the monitor time-out, one monitor per event, and a new
    /// monitor timer of period timeoutMs / 10 whose first check runs at once.
    virtual void init(std::uint64_t timeoutMs);
    /// Builds the seven data-identifier skeletons and the 23 monitor skeletons, offers them and
    /// sets skeletonsOffered. An instance the binding refuses raises; nothing is offered then.
    virtual void startOfferingSkeletons();
    /// Only once offered: stops the timer, stops offering and destroys every skeleton.
    virtual void deinit();

    /// The monitor's last refresh becomes now; an id without monitor (also before init) is ignored.
    virtual void refreshMonitor(DFCCId id);
    /// Copies the setup, logs it and sets off inputs to NotAvailable, on inputs that are not
    /// Nominal to Init.
    virtual void setSensorSetup(const SensorSetup& setup);
    /// Byte 1 of the system status: 0 when ok, else 1.
    virtual void setZavState(bool ok);
    /// Encodes the position record and refreshes the map-matched output's monitor.
    virtual void setMmPosition(const DT_positions_struct& position, const DT_posMapInfo_struct& mapInfo);

    /// One periodic check of every configured input and of the two outputs.
    void checkMonitors();
    /// The age rule for one monitor judged at `now` (microseconds).
    void updateMonitorStatus(DFCCId id, StatusByte& status, std::uint64_t now);
    /// Sends the monitor's verdict and waits until the send has ended.
    void reportStatusChange(DFCCId id);
    /// Sends one action on the monitor's skeleton once every skeleton is offered.
    void sendEvent(DFCCId id, MonitorActionType action);
    /// True when the event's status byte holds Error; false for an id without one.
    bool isMonitorFailed(DFCCId id) const;
    /// An age-checked monitor in Error is refreshed and becomes Nominal; nothing otherwise.
    void clearMonitor(DFCCId id);

    /// The 14-byte system status; the application writes bytes 1, 2, 12 and 13 itself. The 16-bit
    /// values at bytes 4, 6, 8 and 10 are stored least significant byte first.
    std::array<StatusByte, kSystemStatusSize> systemStatus{};

    std::array<std::uint8_t, kInputCount> getInputStatus() const;
    std::array<std::uint8_t, kOutputCount> getOutputStatus() const;
    std::array<std::uint8_t, kSystemStatusSize> getSystemStatus() const;
    /// The 16-bit system value that starts at byte `at`.
    std::uint16_t getSystemValue16(std::size_t at) const;
    MmPositionRecord getMmPosition() const;
    DataBusServiceRecord getDbServiceNotAvailable() const;
    DataBusServiceRecord getDbServiceErrorValueReceived() const;
    DataBusServiceRecord getDbServiceImplausible() const;
    SensorSetup getSensorSetup() const;
    std::uint64_t getMonitorTimeout() const;
    /// The last refresh of the event's monitor in microseconds; empty without a monitor.
    std::optional<std::uint64_t> getLastRefresh(DFCCId id) const;
    bool areSkeletonsOffered() const { return skeletonsOffered.load(); }
    /// The DFCC ids of the monitor skeletons, ascending.
    std::vector<DFCCId> monitorSkeletonIds() const;
    ara::log::Logger& getLogger() const { return logger; }

protected:
    /// Creates and starts the monitor timer; a test replaces it to drive checkMonitors itself.
    virtual void startMonitorTimer(std::int64_t periodMs);
    /// Starts `send` on a new thread; a test replaces it to act out an exhausted system.
    virtual std::future<void> launchSend(std::function<void()> send);
    /// The current time of the time utility in microseconds.
    virtual std::uint64_t now() const;

private:
    StatusByte* statusByteOf(DFCCId id);
    const StatusByte* statusByteOf(DFCCId id) const;
    MonitorEntry* monitorOf(DFCCId id);
    /// The monitor of an age-checked id (inputs and the two outputs), else null.
    bool isAgeChecked(DFCCId id) const;
    void stopMonitorTimer();
    void stopSkeletons();
    void destroySkeletons();
    template <typename Skeleton>
    void buildDidSkeleton(std::unique_ptr<Skeleton>& member);

    std::unique_ptr<pos::timer::Phm_timer> monitorTimer;
    std::unique_ptr<InputsSkeletonImpl> inputsSkeleton;
    std::unique_ptr<OutputsSkeletonImpl> outputsSkeleton;
    std::unique_ptr<SystemSkeletonImpl> systemSkeleton;
    std::unique_ptr<MmPosSkeletonImpl> mmPosSkeleton;
    std::unique_ptr<DbServiceNotAvailableSkeletonImpl> dbServiceNotAvailableSkeleton;
    std::unique_ptr<DbServiceImplausibleSkeletonImpl> dbServiceImplausibleSkeleton;
    std::unique_ptr<DbServiceErrorValRecSkeletonImpl> dbServiceErrorValRecSkeleton;
    std::map<DFCCId, std::unique_ptr<DiagnosticMonitorServiceSkelImpl>> monitorSkeletons;
    ara::log::Logger& logger;
    std::array<StatusByte, kInputCount> inputStatus{};
    std::array<StatusByte, kOutputCount> outputStatus{};
    MmPositionRecord mmPosition{};
    DataBusServiceRecord dbServiceNotAvailable;
    DataBusServiceRecord dbServiceErrorValueReceived;
    DataBusServiceRecord dbServiceImplausible;
    SensorSetup sensorSetup;
    std::map<DFCCId, MonitorEntry> monitors;
    std::atomic<std::uint64_t> monitorTimeout{0};
    std::vector<DFCCId> dfccIds;
    std::atomic<bool> skeletonsOffered{false};

    /// Guards mmPosition, sensorSetup and the data-bus records.
    mutable std::mutex recordMutex;
    /// Guards the skeleton members: shared while an event is sent, exclusive while they change.
    mutable std::shared_mutex skeletonMutex;
    /// One lifecycle operation at a time.
    std::mutex lifecycleMutex;
};

}  // namespace diagnosisService
