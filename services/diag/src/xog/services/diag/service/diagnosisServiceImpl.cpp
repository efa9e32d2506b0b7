/*
 * Turns the age of each monitored signal's last refresh into a status and reports the changes as
 * monitor events. A refresh only stamps a time; the timer started by init calls checkMonitors,
 * which judges the stamps, and a change runs through reportStatusChange and sendEvent to the
 * skeleton of that event. Before init a refresh is ignored, and until startOfferingSkeletons has
 * finished an event is logged as not ready and dropped. Where locks nest, lifecycleMutex is taken
 * first, then recordMutex or skeletonMutex.
 */
#include "xog/services/diag/service/diagnosisServiceImpl.h"

#include "xog/services/diag/service/DiagnosticMonitorServiceSkelImpl.h"
#include "xog/services/diag/service/DidSkeletonImpls.h"
#include "xog/services/diag/service/MonitorStatus.h"
#include "xog/services/diag/skeleton/HandlerRegistration.h"

#include "ara/log/logging.h"
#include "timer/Phm_timer.h"
#include "timeutils/timeutils.h"

#include <cstdio>
#include <limits>
#include <string>
#include <system_error>

using pos::timer::Phm_timer;
using pos::timeutils::timeutils;

namespace diagnosisService {

namespace {

using vo::dm::types::MonitorActionType;

constexpr const char* kContextId = "DSRV";
constexpr const char* kContextDescription = "diagnosisServiceImpl class own context";
constexpr const char* kInitText = "enter diagnosisServiceImpl::init(), set default values, start offering services";
constexpr const char* kSetupText = "=========================got new sensor setup";
constexpr const char* kOnText = "ON";
constexpr const char* kOffText = "OFF";
constexpr const char* kChangeText = "Changing of state, ID =";
constexpr const char* kPrevText = ", prev status =";
constexpr const char* kNewText = ", new status =";
constexpr const char* kSendPrefix = "diagnosticMonitorServiceImpl::sendEvent(), ";
constexpr const char* kNotReadyText = "diagnosticMonitorServiceImpl::sendEvent(): ignore, skeleton not ready yet!";

// In the order of kInputs: the inputs at 0, 1, 7, 8 and 9 are on until setSensorSetup replaces
// this.
constexpr SensorSetup kDefaultSensorSetup{1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0};

/// The input table: the event of each input and its setup log line (name padded to 19).
struct Input {
    DFCCId id;
    const char* setupLine;
};
// The position in this table is also the index into inputStatus and SensorSetup. The ids are not
// ascending (0x83D10E stands third), so sorting the table would assign statuses to the wrong
// inputs.
constexpr Input kInputs[kInputCount] = {
    {0x83D101, "=========================GNSS               "},
    {0x83D102, "=========================BD_Odometrie       "},
    {0x83D10E, "=========================Kamera_Position    "},
    {0x83D106, "=========================Kamera_Landmarken  "},
    {0x83D107, "=========================TopView_Landmarken "},
    {0x83D108, "=========================Lidar_Landmarken   "},
    {0x83D109, "=========================Radar_Landmarken   "},
    {0x83D10A, "=========================BD_Karte_LVM       "},
    {0x83D10B, "=========================Zeitmaster         "},
    {0x83D10C, "=========================Kamera_BV_Linien   "},
    {0x83D10D, "=========================Kamera_Odometrie   "},
};

/// Where the status of an event other than an input lives.
enum class Block { kOutput, kSystem };
struct OtherStatus {
    DFCCId id;
    Block block;
    std::size_t index;
};
// An id found neither here nor in kInputs, such as 0x83D401, has no status byte, and
// isMonitorFailed answers false for it.
constexpr OtherStatus kOtherStatuses[] = {
    {0x83D100, Block::kSystem, 0},  {0x83D103, Block::kOutput, 0}, {0x83D104, Block::kOutput, 1},
    {0x83D105, Block::kOutput, 2},  {0x83D120, Block::kSystem, 3}, {0x83D121, Block::kSystem, 1},
    {0x83D122, Block::kSystem, 12}, {0x83D123, Block::kSystem, 13},
};

/// The system status after init: pose-graph fusion, LBL, map matching and lane matching Init.
constexpr std::array<std::uint8_t, kSystemStatusSize> kInitialSystemStatus{
    kStatusNominal, kStatusInit, 0, kStatusInit, 0, 0, 0, 0, 0, 0, 0, 0, kStatusInit, kStatusInit};
// The third output starts Nominal because checkMonitors does not judge it and nothing would lead
// it out of Init.
constexpr std::array<std::uint8_t, kOutputCount> kInitialOutputStatus{kStatusInit, kStatusInit, kStatusNominal};

constexpr std::size_t kZavStateByte = 1;
constexpr std::size_t kMapMatchingByte = 12;
constexpr std::uint64_t kMicrosecondsPerMillisecond = 1000;
// Turns the time-out in microseconds into a tenth of it in milliseconds: 5000 ms is 5000000 µs,
// and divided by 10000 that gives a period of 500 ms.
constexpr std::uint64_t kTicksPerTimeout = 10000;
// Has to be tested before a time-out is added to it, since the sum would wrap round to a small
// number.
constexpr std::uint64_t kNotArmed = std::numeric_limits<std::uint64_t>::max();

template <std::size_t N>
void fill(std::array<StatusByte, N>& bytes, const std::array<std::uint8_t, N>& values)
{
    // Each byte is atomic but the block is not, so a concurrent reader may see old and new bytes
    // side by side.
    for (std::size_t i = 0; i < N; ++i) {
        bytes[i].store(values[i]);
    }
}

template <std::size_t N>
std::array<std::uint8_t, N> copy(const std::array<StatusByte, N>& bytes)
{
    std::array<std::uint8_t, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        values[i] = bytes[i].load();
    }
    return values;
}

/// Copied from the pose-graph or map-matching byte while it is neither Nominal nor NotAvailable.
bool copiesSystemByte(std::uint8_t system) { return system != kStatusNominal && system != kStatusNotAvailable; }

std::string sendText(DFCCId id, MonitorActionType action)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(id));
    return std::string(kSendPrefix) + "id " + std::to_string(id) + " (0x" + hex + ")" + " = " + dfccName(id) +
           ", action " + std::to_string(static_cast<unsigned>(action)) + " = " + actionName(action);
}

}  // namespace

diagnosisServiceImpl::diagnosisServiceImpl()
    : logger(ara::log::CreateLogger(kContextId, kContextDescription)),
      sensorSetup(kDefaultSensorSetup),
      dfccIds(std::begin(kDfccIds), std::end(kDfccIds))
{
    // The entries hold atomics, which cannot be copied or moved, so they are built in place.
    // Lookups take no lock, which is why the entries are made here, before another thread can use
    // the object.
    for (const DFCCId id : dfccIds) {
        monitors.try_emplace(id);
    }
}

diagnosisServiceImpl::~diagnosisServiceImpl()
{
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    // Cleared first, so that a later sendEvent drops its event; the timer and the offers end
    // before the skeletons are destroyed.
    skeletonsOffered.store(false);
    stopMonitorTimer();
    stopSkeletons();
    destroySkeletons();
}

void diagnosisServiceImpl::init(std::uint64_t timeoutMs)
{
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    logger.LogInfo() << kInitText;
    // Comes before the resets because the timer's callback works on the same status bytes and
    // times.
    stopMonitorTimer();
    // Inputs that are switched off start in Init as well. checkMonitors skips them, so they stay
    // there until setSensorSetup marks them NotAvailable.
    for (auto& status : inputStatus) {
        status.store(kStatusInit);
    }
    fill(outputStatus, kInitialOutputStatus);
    fill(systemStatus, kInitialSystemStatus);
    {
        std::lock_guard<std::mutex> lock(recordMutex);
        mmPosition.fill(0);
        for (auto* record : {&dbServiceNotAvailable, &dbServiceErrorValueReceived, &dbServiceImplausible}) {
            *record = DataBusServiceRecord{};
        }
    }
    monitorTimeout.store(timeoutMs * kMicrosecondsPerMillisecond);
    const std::uint64_t start = now();
    for (const DFCCId id : dfccIds) {
        MonitorEntry& entry = monitors[id];
        // With a last refresh of 0 a monitor looks timed out once the clock is past the time-out,
        // so it stays in Init until a refresh arrives or, for an input, its wait from armedAt has
        // run out.
        entry.lastRefresh.store(0);
        entry.armedAt.store(kNotArmed);
        entry.present.store(true);
    }
    // Only inputs are armed; an output in Init therefore waits for its first refresh without
    // limit.
    for (const Input& input : kInputs) {
        monitors[input.id].armedAt.store(start);
    }
    // Started last, as the first check needs the time-out, the entries and the start values in
    // place.
    startMonitorTimer(static_cast<std::int64_t>(monitorTimeout.load() / kTicksPerTimeout));
}

void diagnosisServiceImpl::startMonitorTimer(std::int64_t periodMs)
{
    // The callback holds a bare `this`, so the timer has to be stopped before the object goes
    // away.
    monitorTimer = std::make_unique<Phm_timer>([this] { checkMonitors(); });
    monitorTimer->start(periodMs, 0);
}

void diagnosisServiceImpl::stopMonitorTimer()
{
    if (monitorTimer) {
        monitorTimer->stop();
        monitorTimer.reset();
    }
}

std::future<void> diagnosisServiceImpl::launchSend(std::function<void()> send)
{
    // The async policy forces a new thread instead of a deferred call; when none can be created it
    // throws std::system_error, which reportStatusChange handles.
    return std::async(std::launch::async, std::move(send));
}

std::uint64_t diagnosisServiceImpl::now() const
{
    return static_cast<std::uint64_t>(timeutils::getInstance()->getTimeUs());
}

template <typename Skeleton>
void diagnosisServiceImpl::buildDidSkeleton(std::unique_ptr<Skeleton>& member)
{
    // Handlers and service pointer are set before the skeleton is stored in the member, so nobody
    // finds a half-prepared one there. The lock covers just the exchange.
    auto skeleton = std::make_unique<Skeleton>();
    calls::registerDidHandlers(*skeleton);
    skeleton->setService(this);
    std::unique_lock<std::shared_mutex> lock(skeletonMutex);
    member = std::move(skeleton);
}

void diagnosisServiceImpl::startOfferingSkeletons()
{
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    buildDidSkeleton(inputsSkeleton);
    buildDidSkeleton(outputsSkeleton);
    buildDidSkeleton(systemSkeleton);
    buildDidSkeleton(mmPosSkeleton);
    buildDidSkeleton(dbServiceNotAvailableSkeleton);
    buildDidSkeleton(dbServiceImplausibleSkeleton);
    buildDidSkeleton(dbServiceErrorValRecSkeleton);
    for (const DFCCId id : dfccIds) {
        {
            std::unique_lock<std::shared_mutex> lock(skeletonMutex);
            // Makes an empty slot, which sendEvent treats as not ready.
            monitorSkeletons.try_emplace(id);
        }
        auto skeleton = std::make_unique<DiagnosticMonitorServiceSkelImpl>(id);
        calls::registerInitMonitorHandler(*skeleton);
        skeleton->setService(this);
        skeleton->setDfccId(id);
        // Declared before the lock and so destroyed after it: a replaced skeleton is torn down
        // once the mutex is free again.
        std::unique_ptr<DiagnosticMonitorServiceSkelImpl> previous;
        std::unique_lock<std::shared_mutex> lock(skeletonMutex);
        previous = std::move(monitorSkeletons[id]);
        monitorSkeletons[id] = std::move(skeleton);
    }
    // Offers begin only after every skeleton has been built, so an exception during construction
    // leaves none of the new ones offered.
    inputsSkeleton->OfferService();
    outputsSkeleton->OfferService();
    systemSkeleton->OfferService();
    mmPosSkeleton->OfferService();
    dbServiceNotAvailableSkeleton->OfferService();
    dbServiceImplausibleSkeleton->OfferService();
    dbServiceErrorValRecSkeleton->OfferService();
    for (auto& entry : monitorSkeletons) {
        entry.second->OfferService();
    }
    // Set last; sendEvent drops events until all offers are made.
    skeletonsOffered.store(true);
}

void diagnosisServiceImpl::deinit()
{
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    // exchange returns the old value, so a second call, or one before anything was offered, ends
    // here and leaves the timer as it is.
    if (!skeletonsOffered.exchange(false)) {
        return;
    }
    stopMonitorTimer();
    stopSkeletons();
    destroySkeletons();
}

void diagnosisServiceImpl::stopSkeletons()
{
    // The members can still be null, for instance when the destructor runs without a prior offer.
    // Callers hold lifecycleMutex, under which the members change, so reading them here needs no
    // skeletonMutex.
    const auto stop = [](auto& skeleton) {
        if (skeleton) {
            skeleton->StopOfferService();
        }
    };
    stop(inputsSkeleton);
    stop(outputsSkeleton);
    stop(systemSkeleton);
    stop(mmPosSkeleton);
    stop(dbServiceNotAvailableSkeleton);
    stop(dbServiceImplausibleSkeleton);
    stop(dbServiceErrorValRecSkeleton);
    for (auto& entry : monitorSkeletons) {
        stop(entry.second);
    }
}

void diagnosisServiceImpl::destroySkeletons()
{
    // The exclusive lock waits for sends in progress, which hold the shared one, so no skeleton
    // disappears under a running Send.
    std::unique_lock<std::shared_mutex> lock(skeletonMutex);
    inputsSkeleton.reset();
    outputsSkeleton.reset();
    systemSkeleton.reset();
    mmPosSkeleton.reset();
    dbServiceNotAvailableSkeleton.reset();
    dbServiceImplausibleSkeleton.reset();
    dbServiceErrorValRecSkeleton.reset();
    monitorSkeletons.clear();
}

MonitorEntry* diagnosisServiceImpl::monitorOf(DFCCId id)
{
    const auto found = monitors.find(id);
    // Entries exist from construction on, but count as monitors only once init has set `present`.
    return found != monitors.end() && found->second.present.load() ? &found->second : nullptr;
}

void diagnosisServiceImpl::refreshMonitor(DFCCId id)
{
    if (MonitorEntry* entry = monitorOf(id)) {
        entry->lastRefresh.store(now());
    }
}

void diagnosisServiceImpl::setSensorSetup(const SensorSetup& setup)
{
    SensorSetup previous;
    {
        // Read and replaced under one lock, so `previous` is exactly the setup this call
        // displaces.
        std::lock_guard<std::mutex> lock(recordMutex);
        previous = sensorSetup;
        sensorSetup = setup;
    }
    logger.LogInfo() << kSetupText;
    const std::uint64_t switchedOnAt = now();
    for (std::size_t input = 0; input < kInputCount; ++input) {
        const bool on = setup[input] != 0;
        logger.LogInfo() << std::string(kInputs[input].setupLine) + (on ? kOnText : kOffText);
        if (!on) {
            inputStatus[input].store(kStatusNotAvailable);
            continue;
        }
        // A Nominal input keeps its status when a setup is repeated; Error and NotAvailable go
        // back to Init.
        if (inputStatus[input].load() != kStatusNominal) {
            inputStatus[input].store(kStatusInit);
        }
        // Only a change from off to on restarts the wait. An input that was already on keeps its
        // old armedAt, so if its wait has run out and it is still silent, the next check takes it
        // from Init to Error again.
        if (previous[input] == 0) {
            if (MonitorEntry* entry = monitorOf(kInputs[input].id)) {
                entry->armedAt.store(switchedOnAt);
            }
        }
    }
}

void diagnosisServiceImpl::setZavState(bool ok)
{
    // checkMonitors copies an Error in this byte to the dead-reckoning output, whatever the age of
    // that output's refresh.
    systemStatus[kZavStateByte].store(ok ? kStatusNominal : kStatusError);
}

void diagnosisServiceImpl::setMmPosition(const DT_positions_struct& position, const DT_posMapInfo_struct& mapInfo)
{
    // Encoded before the lock is taken, so readers wait only for the copy.
    const MmPositionRecord record = encodeMmPosition(position, mapInfo);
    {
        std::lock_guard<std::mutex> lock(recordMutex);
        mmPosition = record;
    }
    diagnosisServiceImpl::refreshMonitor(kPosOutputMapMatched);  // not a call of the application
}

void diagnosisServiceImpl::checkMonitors()
{
    // One clock reading serves the whole pass, so all monitors are judged at the same instant.
    const std::uint64_t current = now();
    // Works on a copy, so recordMutex is not held while events are being sent.
    const SensorSetup setup = getSensorSetup();
    for (std::size_t input = 0; input < kInputCount; ++input) {
        if (setup[input] != 0) {
            updateMonitorStatus(kInputs[input].id, inputStatus[input], current);
        }
    }
    // The position in this list is the index into outputStatus; the third output is left out and
    // gets no age check.
    const std::pair<std::size_t, DFCCId> outputs[] = {{kMapMatchingByte, kPosOutputMapMatched},
                                                      {kZavStateByte, kPosOutputDeadReckoning}};
    for (std::size_t output = 0; output < std::size(outputs); ++output) {
        // A subsystem in Init or Error decides the output's status, and this copy sends no event.
        // Once the subsystem is Nominal or NotAvailable the age rule takes over from the copied
        // value: an output left in Error with a fresh refresh becomes Nominal and is reported as
        // passed.
        const std::uint8_t system = systemStatus[outputs[output].first].load();
        if (copiesSystemByte(system)) {
            outputStatus[output].store(system);
        } else {
            updateMonitorStatus(outputs[output].second, outputStatus[output], current);
        }
    }
}

void diagnosisServiceImpl::updateMonitorStatus(DFCCId id, StatusByte& status, std::uint64_t current)
{
    const std::uint8_t old = status.load();
    const MonitorEntry* entry = monitorOf(id);
    if (old == kStatusNotAvailable || entry == nullptr) {
        return;
    }
    const std::uint64_t timeout = monitorTimeout.load();
    // Adding avoids the wrap an unsigned subtraction would give if a refresh came after `current`
    // was read. With a time-out of 5000000 and a refresh at 20000000, 25000000 is still in time
    // and 25000001 is not.
    const bool timedOut = current > entry->lastRefresh.load() + timeout;
    std::uint8_t next;
    // Nominal and Error follow the age alone, in both directions. Init leaves for Nominal on a
    // fresh refresh, and for Error only when the monitor is armed and its wait is over.
    if (old == kStatusNominal || old == kStatusError) {
        next = timedOut ? kStatusError : kStatusNominal;
    } else if (old == kStatusInit && !timedOut) {
        next = kStatusNominal;
    } else if (old == kStatusInit && entry->armedAt.load() != kNotArmed && current > entry->armedAt.load() + timeout) {
        next = kStatusError;  // configured and silent for the whole time-out since it was switched on
    } else {
        // Reached, for example, by an input still within its first wait or by an unarmed output
        // without a fresh refresh; both remain in Init.
        return;
    }
    // Stored before the report, because reportStatusChange reads the status byte again to choose
    // the action.
    status.store(next);
    if (next != old) {
        logger.LogInfo() << std::string(kChangeText) + dfccName(id) + kPrevText + statusName(old) + kNewText +
                                statusName(next);
        reportStatusChange(id);
    }
}

void diagnosisServiceImpl::reportStatusChange(DFCCId id)
{
    // Every status except Error is reported as kPassed, so the step from Init to Nominal sends an
    // event too.
    const MonitorActionType action = isMonitorFailed(id) ? MonitorActionType::kFailed : MonitorActionType::kPassed;
    std::future<void> send;
    try {
        send = launchSend([this, id, action] { sendEvent(id, action); });
    } catch (const std::system_error& e) {
        // Only a shortage of threads is made up for here; other system errors go on to the caller.
        if (e.code() != std::errc::resource_unavailable_try_again) {
            throw;
        }
        sendEvent(id, action);  // no thread to be had: the event still goes out, from here
        return;
    }
    // Waiting keeps the events of one pass in order and `this` valid for the thread. Unlike get,
    // wait does not rethrow an exception stored in the future.
    send.wait();
}

void diagnosisServiceImpl::sendEvent(DFCCId id, MonitorActionType action)
{
    // Held until Send returns, which keeps destroySkeletons from deleting the skeleton in use.
    std::shared_lock<std::shared_mutex> lock(skeletonMutex);
    const auto found = monitorSkeletons.find(id);
    if (found == monitorSkeletons.end() || !found->second || !skeletonsOffered.load()) {
        logger.LogInfo() << kNotReadyText;
        return;
    }
    logger.LogInfo() << sendText(id, action);
    try {
        found->second->MonitorAction.Send(action);
    } catch (const std::exception&) {
        // a failed send stays inside it; the next change reports again
    }
}

StatusByte* diagnosisServiceImpl::statusByteOf(DFCCId id)
{
    // The cast only takes away the const added for the shared lookup; the object itself is not
    // const here.
    return const_cast<StatusByte*>(static_cast<const diagnosisServiceImpl*>(this)->statusByteOf(id));
}

const StatusByte* diagnosisServiceImpl::statusByteOf(DFCCId id) const
{
    for (std::size_t input = 0; input < kInputCount; ++input) {
        if (kInputs[input].id == id) {
            return &inputStatus[input];
        }
    }
    for (const OtherStatus& other : kOtherStatuses) {
        if (other.id == id) {
            return other.block == Block::kOutput ? &outputStatus[other.index] : &systemStatus[other.index];
        }
    }
    return nullptr;
}

bool diagnosisServiceImpl::isMonitorFailed(DFCCId id) const
{
    const StatusByte* status = statusByteOf(id);
    return status != nullptr && status->load() == kStatusError;
}

bool diagnosisServiceImpl::isAgeChecked(DFCCId id) const
{
    // The two outputs are not in kInputs and need their own test. The third output and the
    // subsystem events yield false, so clearMonitor leaves them alone.
    if (id == kPosOutputMapMatched || id == kPosOutputDeadReckoning) {
        return true;
    }
    for (const Input& input : kInputs) {
        if (input.id == id) {
            return true;
        }
    }
    return false;
}

void diagnosisServiceImpl::clearMonitor(DFCCId id)
{
    StatusByte* status = statusByteOf(id);
    if (!isAgeChecked(id) || status == nullptr || status->load() != kStatusError) {
        return;
    }
    // Refreshed before the status changes: in the other order a check in between could see the old
    // time and set Error again. No event is sent from here, and if no further refresh follows, the
    // monitor falls back to Error after one time-out.
    refreshMonitor(id);
    status->store(kStatusNominal);
}

std::array<std::uint8_t, kInputCount> diagnosisServiceImpl::getInputStatus() const { return copy(inputStatus); }

std::array<std::uint8_t, kOutputCount> diagnosisServiceImpl::getOutputStatus() const { return copy(outputStatus); }

std::array<std::uint8_t, kSystemStatusSize> diagnosisServiceImpl::getSystemStatus() const
{
    return copy(systemStatus);
}

std::uint16_t diagnosisServiceImpl::getSystemValue16(std::size_t at) const
{
    // Bytes 0x34 and 0x12 give 0x1234. The index is not checked and the next byte is read as well,
    // so `at` may be 12 at most.
    return static_cast<std::uint16_t>(systemStatus[at].load() | (systemStatus[at + 1].load() << 8));
}

MmPositionRecord diagnosisServiceImpl::getMmPosition() const
{
    // The copy is made before the lock is released, so the caller gets one whole record and not a
    // mix of two.
    std::lock_guard<std::mutex> lock(recordMutex);
    return mmPosition;
}

DataBusServiceRecord diagnosisServiceImpl::getDbServiceNotAvailable() const
{
    std::lock_guard<std::mutex> lock(recordMutex);
    return dbServiceNotAvailable;
}

DataBusServiceRecord diagnosisServiceImpl::getDbServiceErrorValueReceived() const
{
    std::lock_guard<std::mutex> lock(recordMutex);
    return dbServiceErrorValueReceived;
}

DataBusServiceRecord diagnosisServiceImpl::getDbServiceImplausible() const
{
    std::lock_guard<std::mutex> lock(recordMutex);
    return dbServiceImplausible;
}

SensorSetup diagnosisServiceImpl::getSensorSetup() const
{
    std::lock_guard<std::mutex> lock(recordMutex);
    return sensorSetup;
}

std::uint64_t diagnosisServiceImpl::getMonitorTimeout() const { return monitorTimeout.load(); }

std::optional<std::uint64_t> diagnosisServiceImpl::getLastRefresh(DFCCId id) const
{
    const auto found = monitors.find(id);
    // Empty means no such monitor or no init yet; a value of 0 means that no refresh has come
    // since init.
    if (found == monitors.end() || !found->second.present.load()) {
        return std::nullopt;
    }
    return found->second.lastRefresh.load();
}

std::vector<DFCCId> diagnosisServiceImpl::monitorSkeletonIds() const
{
    std::shared_lock<std::shared_mutex> lock(skeletonMutex);
    std::vector<DFCCId> ids;
    // The map is sorted by id, which gives the ascending order. While the skeletons are being
    // built, an id whose slot is still empty is listed too.
    for (const auto& entry : monitorSkeletons) {
        ids.push_back(entry.first);
    }
    return ids;
}

}  // namespace diagnosisService
