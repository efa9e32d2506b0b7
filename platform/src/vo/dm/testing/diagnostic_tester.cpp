/*
 * Follows the offers of a fixed table of DID services and of all monitors, records the monitors'
 * action samples and makes blocking method calls over the runtime's transport. Watch callbacks
 * replace the list of offered instances and subscribe new monitors; event consumers append
 * records; both then wake the wait functions, which share one mutex and one condition variable.
 * The callbacks hold the shared state weakly, so one that arrives after the tester is gone does
 * nothing. Method calls stay outside that state, and each waits on a slot of its own.
 */
#include "vo/dm/testing/diagnostic_tester.h"

#include "ara/time/slave_time_base.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/com/transport/transport.h"
#include "vo/dm/dem/diagnostic_monitor.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

namespace vo::dm::testing {

namespace transport = vo::com::transport;

const std::vector<std::uint8_t> kEmptyMap{0x00, 0x00, 0x00, 0x00};

namespace {

struct DidService {
    std::uint16_t did;
    const char* name;
};

// The constructor's watches, the name lookup and offeredDids() all loop over this table, so a new
// DID service needs just a row here. The rows are not in ascending order.
constexpr DidService kDidServices[] = {
    {0x14A0, "xog::services::diag::d_14a0::DataIdentifier_PositioningStatusInputs"},
    {0x14A1, "xog::services::diag::d_14a1::DataIdentifier_PositioningStatusOutputs"},
    {0x14A2, "xog::services::diag::d_14a2::DataIdentifier_PositioningMMPos"},
    {0x14A3, "xog::services::diag::d_14a3::DataIdentifier_PositioningStatusSystem"},
    {0x1190, "xog::services::diag::d_1190::DataIdentifier_KTNSomeipDataBusServiceNotAvailable"},
    {0x1191, "xog::services::diag::d_1191::DataIdentifier_KTNSomeipDataBusServiceErrorValueReceived"},
    {0x1192, "xog::services::diag::d_1192::DataIdentifier_KTNSomeipDataBusServiceImplausible"},
};

constexpr const char* kMonitorService = dem::DiagnosticMonitor::kName;

std::chrono::nanoseconds timeBaseNow() { return ara::time::SynchronizedSlaveTimeBase().GetCurrentTime(); }

// Turns an unknown identifier into an exception before anything is waited for or sent. The message
// has the number in decimal: 0x1234 reads as 4660.
const char* requireDid(std::uint16_t did)
{
    const char* name = didServiceName(did);
    if (name == nullptr) {
        throw std::invalid_argument("no DID service for data identifier " + std::to_string(did));
    }
    return name;
}

// A name that does not start with a number gives 0, so nothing is thrown into the transport's
// callback. Parsing stops at the first character that is no digit: "12x" gives 12.
std::uint32_t dfccIdOf(const std::string& instance)
{
    try {
        return static_cast<std::uint32_t>(std::stoul(instance));
    } catch (const std::exception&) {
        return 0;
    }
}

// The one reply of a call, waited for with a limit.
struct ReplySlot {
    std::mutex mutex;
    std::condition_variable arrived;
    // Empty until the reply arrives, which is how call() tells a timeout from a reply.
    std::optional<MethodReply> reply;
};

}  // namespace

const char* didServiceName(std::uint16_t did) noexcept
{
    for (const auto& service : kDidServices) {
        if (service.did == did) {
            return service.name;
        }
    }
    return nullptr;
}

// Has to be owned by a shared_ptr before watch() or subscribeLocked() runs: otherwise
// weak_from_this() is empty and the callbacks drop everything.
struct DiagnosticTester::State : std::enable_shared_from_this<DiagnosticTester::State> {
    // Records the samples of one monitor's MonitorAction event.
    struct ActionRecorder : transport::Consumer {
        ActionRecorder(std::weak_ptr<State> s, std::string i) : state(std::move(s)), instance(std::move(i)) {}
        void on_event(std::uint32_t /*status*/, const transport::Bytes& payload) override
        {
            if (auto owner = state.lock()) {
                owner->record(instance, payload);
            }
        }
        // Weak because the state owns its recorders through `consumers`; a shared pointer here
        // would close a cycle and the state would never be freed.
        std::weak_ptr<State> state;
        std::string instance;
    };

    void record(const std::string& instance, const transport::Bytes& payload)
    {
        // Read before the lock, so waiting for the mutex does not delay the time stamp and a
        // caller's clock function does not run with the mutex held.
        const auto now = clock();
        std::lock_guard<std::mutex> lock(mutex);
        actions.push_back(MonitorActionRecord{dfccIdOf(instance), instance, payload, now});
        // Wakes all, since waiters with different conditions share this variable and each must
        // check its own.
        changed.notify_all();
    }

    /// Subscribes the monitor's event unless done already; the caller holds the mutex.
    void subscribeLocked(const std::string& instance)
    {
        // After the destructor has taken the subscription list, a new entry would never be
        // unsubscribed; `closed` prevents that. Entries in `consumers` are not erased on
        // withdrawal, so a monitor offered again is not subscribed twice.
        if (closed || consumers.count(instance) > 0) {
            return;
        }
        auto consumer = std::make_shared<ActionRecorder>(weak_from_this(), instance);
        consumers[instance] = consumer;
        // Runs with the mutex held, while record() takes the same mutex: a sample must not be
        // delivered on this thread from inside this call.
        subscriptions.push_back(transport->subscribe({kMonitorService, instance},
                                                     dem::DiagnosticMonitor::MonitorAction::kIndex, consumer));
    }

    void watch(const std::string& service, const std::string& filter)
    {
        std::weak_ptr<State> weak = weak_from_this();
        // Called without the mutex, because the callback locks it and could otherwise block if it
        // ran at once.
        const auto id = transport->watch(service, filter, [weak, service](const std::vector<std::string>& instances) {
            auto owner = weak.lock();
            if (!owner) {
                return;
            }
            std::lock_guard<std::mutex> lock(owner->mutex);
            // The new list replaces the old one, so an instance missing from it no longer counts
            // as offered.
            owner->offered[service] = instances;
            if (service == kMonitorService) {
                for (const auto& instance : instances) {
                    owner->subscribeLocked(instance);
                }
            }
            owner->changed.notify_all();
        });
        std::lock_guard<std::mutex> lock(mutex);
        watches.push_back(id);
    }

    // The caller holds the mutex. A service with no entry yet counts as not offered.
    bool isOffered(const std::string& service, const std::string& instance) const
    {
        const auto found = offered.find(service);
        return found != offered.end() &&
               std::find(found->second.begin(), found->second.end(), instance) != found->second.end();
    }

    std::shared_ptr<transport::Transport> transport;
    Clock clock;
    // Guards `closed` and the containers below. The transport and the clock are set before the
    // first watch and are read without it.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool closed = false;
    std::map<std::string, std::vector<std::string>> offered;
    std::vector<transport::Watch_id> watches;
    std::vector<transport::Subscriber_id> subscriptions;
    std::map<std::string, std::shared_ptr<transport::Consumer>> consumers;
    std::vector<MonitorActionRecord> actions;
};

DiagnosticTester::DiagnosticTester(Clock clock, std::chrono::milliseconds replyLimit)
    : m_state(std::make_shared<State>()), m_replyLimit(replyLimit)
{
    // Transport and clock must be in place before the first watch, as callbacks may use them from
    // then on.
    m_state->transport = vo::com::runtime::Component_singleton::core()->transport;
    m_state->clock = clock ? std::move(clock) : Clock(timeBaseNow);
    for (const auto& service : kDidServices) {
        m_state->watch(service.name, kDidInstance);
    }
    // Monitor ids are not known beforehand, so all instances are watched, unlike the DID services
    // with their one fixed instance.
    m_state->watch(kMonitorService, "*");
}

DiagnosticTester::~DiagnosticTester()
{
    // The ids are moved out under the lock and released without it: a callback still running may
    // need the mutex, and holding it during unwatch could block both sides.
    std::vector<transport::Watch_id> watches;
    std::vector<transport::Subscriber_id> subscriptions;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->closed = true;
        watches.swap(m_state->watches);
        subscriptions.swap(m_state->subscriptions);
    }
    for (const auto id : watches) {
        m_state->transport->unwatch(id);
    }
    for (const auto id : subscriptions) {
        m_state->transport->unsubscribe(id);
    }
}

bool DiagnosticTester::waitForDid(std::uint16_t did, std::chrono::milliseconds limit) const
{
    const std::string service = requireDid(did);
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // The condition is checked before the first wait, so a service already offered returns true at
    // once; false means the limit passed.
    return m_state->changed.wait_for(lock, limit, [&] { return m_state->isOffered(service, kDidInstance); });
}

bool DiagnosticTester::waitForMonitor(std::uint32_t dfccId, std::chrono::milliseconds limit) const
{
    const std::string instance = std::to_string(dfccId);
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->changed.wait_for(lock, limit, [&] { return m_state->isOffered(kMonitorService, instance); });
}

bool DiagnosticTester::waitForMonitors(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // Until the first callback, operator[] makes an empty list here, which counts as 0 monitors.
    return m_state->changed.wait_for(lock, limit, [&] { return m_state->offered[kMonitorService].size() >= count; });
}

std::vector<std::uint32_t> DiagnosticTester::offeredMonitors() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::vector<std::uint32_t> ids;
    for (const auto& instance : m_state->offered[kMonitorService]) {
        ids.push_back(dfccIdOf(instance));
    }
    return ids;
}

std::vector<std::uint16_t> DiagnosticTester::offeredDids() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::vector<std::uint16_t> dids;
    for (const auto& service : kDidServices) {
        if (m_state->isOffered(service.name, kDidInstance)) {
            dids.push_back(service.did);
        }
    }
    // Needed because the table starts with the 0x14A0 group: 0x14A0 and 0x1190 offered come out as
    // 0x1190, 0x14A0.
    std::sort(dids.begin(), dids.end());
    return dids;
}

std::optional<MethodReply> DiagnosticTester::read(std::uint16_t did, std::vector<std::uint8_t> request) const
{
    return call(requireDid(did), kDidInstance, kReadMethod, std::move(request));
}

std::optional<MethodReply> DiagnosticTester::cancel(std::uint16_t did, std::vector<std::uint8_t> request) const
{
    return call(requireDid(did), kDidInstance, kCancelMethod, std::move(request));
}

std::optional<MethodReply> DiagnosticTester::initMonitor(std::uint32_t dfccId, std::uint8_t reason) const
{
    // The braces make a vector of one element with the value of `reason`, not one of that length:
    // 2 becomes the single byte 02.
    return initMonitor(dfccId, std::vector<std::uint8_t>{reason});
}

std::optional<MethodReply> DiagnosticTester::initMonitor(std::uint32_t dfccId, std::vector<std::uint8_t> request) const
{
    return call(kMonitorService, std::to_string(dfccId), kInitMonitorMethod, std::move(request));
}

void DiagnosticTester::subscribeMonitor(std::uint32_t dfccId)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->subscribeLocked(std::to_string(dfccId));
}

std::vector<MonitorActionRecord> DiagnosticTester::monitorActions() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->actions;
}

bool DiagnosticTester::waitForMonitorActions(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // Counts all samples since the tester was built, not new ones: to await a second sample, ask
    // for 2.
    return m_state->changed.wait_for(lock, limit, [&] { return m_state->actions.size() >= count; });
}

std::optional<MethodReply> DiagnosticTester::call(const std::string& service, const std::string& instance,
                                                  std::uint16_t method, std::vector<std::uint8_t> request) const
{
    // Shared with the callback, so a reply that comes after the limit still writes into a living
    // slot, although this function has returned.
    auto slot = std::make_shared<ReplySlot>();
    m_state->transport->request({service, instance}, method, std::move(request),
                                [slot](std::uint8_t code, transport::Bytes payload) {
                                    std::lock_guard<std::mutex> lock(slot->mutex);
                                    slot->reply = MethodReply{code, std::move(payload)};
                                    slot->arrived.notify_all();
                                });
    std::unique_lock<std::mutex> lock(slot->mutex);
    // A reply that came before this point is seen by the first check, so no wake-up is lost.
    slot->arrived.wait_for(lock, m_replyLimit, [&] { return slot->reply.has_value(); });
    return slot->reply;
}

}  // namespace vo::dm::testing
