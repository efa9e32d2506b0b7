/*
 * Turns stored samples into receive handler runs and keeps the bookkeeping of the fetches. A new
 * sample reaches State::on_new_samples, which posts at most one run to the strand and disarms
 * itself; the run calls the handler, and a fetch arms it again. A fetch goes through begin_fetch,
 * last_seen, end_fetch and pass_over in that order. The state is held apart from the notifier
 * because posted runs can outlive it.
 */
#include "vo/com/cpp_binding/proxy/event_impl_base.h"

#include "vo/com/cpp_binding/logger.h"

#include <optional>
#include <string>
#include <utility>

namespace vo::com::cpp_binding::proxy {

namespace {

constexpr const char* kSubscribeIncident = "Field_subscribe";
constexpr const char* kUnsubscribeIncident = "Field_unsubscribe";
constexpr const char* kReceiveHandlerIncident = "Event_receive_handler";
constexpr const char* kCacheUpdateIncident = "Event_cache_update";
constexpr const char* kNotSubscribedIncident = "Event_update_when_not_subscribed";
constexpr const char* kPerformanceIncident = "Event_receive_handler_performance";
constexpr const char* kExceptionIncident = "Event_receive_handler_exception";
constexpr long kReceiveHandlerBudgetMs = 250;

}  // namespace

// Shared with the tasks on the strand, so that a handler may destroy its own proxy.
struct Event_impl_base::State : Event_subscriber, std::enable_shared_from_this<Event_impl_base::State> {
    std::shared_ptr<Event_base> event;
    std::shared_ptr<Strand> strand;
    Handler_guard guard;
    // Guards the flags, the handler, lastSeen and the passed-over figures. The event, strand and
    // guard are set in the notifier's constructor and read without it.
    mutable std::mutex mutex;
    bool subscribed = false;
    bool armed = false;
    std::uint64_t lastSeen = 0;
    std::shared_ptr<const std::function<void()>> handler;
    std::uint64_t passedOver = 0;  ///< since the last report
    std::size_t cacheSize = 0;     ///< of the fetches that passed them over
    std::optional<std::chrono::steady_clock::time_point> reported;

    void on_new_samples() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!subscribed || !armed || !handler) {
            return;
        }
        // Disarming makes a burst cost one run: if three samples arrive before the handler
        // fetches, the first posts it and the other two return above. A handler that never fetches
        // is not posted again until something else arms it.
        armed = false;
        strand->post([self = shared_from_this()] { self->runHandler(); });
    }

    void runHandler()
    {
        std::shared_ptr<const std::function<void()>> current;
        {
            // Held only to copy the pointer. The handler must run unlocked, since its fetch takes
            // this mutex too, and the copy keeps the function alive if the handler replaces
            // itself.
            std::lock_guard<std::mutex> lock(mutex);
            current = handler;
        }
        if (!current) {
            return;
        }
        if (trace_enabled(ara::log::LogLevel::kDebug)) {
            guard.header(kReceiveHandlerIncident).write(ara::log::LogLevel::kDebug);
        }
        run_guarded(*current, guard);
    }
};

Event_impl_base::Event_impl_base(Rport& port, std::uint16_t event_id, std::shared_ptr<Event_base> event)
    : m_state(std::make_shared<State>())
{
    port.check_event(event_id);
    m_state->event = std::move(event);
    m_state->strand = std::make_shared<Strand>(port.core()->pools->get(0));
    const auto address = port.address();
    // The header function captures the address and event id by value, so a run that outlives the
    // notifier can still build its incidents without the port.
    m_state->guard = Handler_guard{kReceiveHandlerBudgetMs, kPerformanceIncident, kExceptionIncident,
                                   [address, event_id](const char* id) {
                                       Incident incident(id);
                                       incident.service(address.service).instance(address.instance).add("event_id",
                                                                                                     event_id);
                                       return incident;
                                   },
                                   port.core()->clock};
}

Event_impl_base::~Event_impl_base()
{
    // Leaving the shared event comes first, so no new sample can post a run once the strand is
    // being stopped.
    unsubscribe_state(false);
    m_state->strand->stop();
}

// A run already posted uses the new handler, because it reads the handler when it starts. Samples
// stored earlier do not trigger a run here; the next one does.
void Event_impl_base::SetReceiveHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->handler = std::make_shared<const std::function<void()>>(std::move(handler));
    m_state->armed = true;
}

bool Event_impl_base::is_subscribed() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->subscribed;
}

bool Event_impl_base::subscribe_state()
{
    if (trace_enabled(ara::log::LogLevel::kInfo)) {
        incident(kSubscribeIncident).write(ara::log::LogLevel::kInfo);
    }
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        first = !m_state->subscribed;
        m_state->subscribed = true;
        m_state->armed = true;
    }
    // Joined after the flags are set, so a sample arriving at once is not ignored, and outside the
    // state mutex: notifications lock the subscriber list first and this mutex second, and the
    // reverse order could deadlock.
    if (first) {
        m_state->event->internal_subscribe(m_state.get());
    }
    return first;
}

bool Event_impl_base::unsubscribe_state(bool traced)
{
    if (traced && trace_enabled(ara::log::LogLevel::kInfo)) {
        incident(kUnsubscribeIncident).write(ara::log::LogLevel::kInfo);
    }
    bool was = false;
    std::uint64_t unreported = 0;
    std::size_t cache_size = 0;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        was = m_state->subscribed;
        m_state->subscribed = false;
        // Taking and clearing the count in one step under the lock keeps it from being reported
        // twice.
        std::swap(unreported, m_state->passedOver);
        cache_size = m_state->cacheSize;
    }
    if (unreported > 0) {
        report_passed_over(unreported, cache_size);  // what the last period passed over
    }
    // A repeated call finds the flag cleared and leaves the shared event alone, so destruction
    // after an explicit unsubscribe is harmless.
    if (was) {
        m_state->event->internal_unsubscribe(m_state.get());
    }
    return was;
}

bool Event_impl_base::begin_fetch() const
{
    if (!is_subscribed()) {
        if (trace_enabled(ara::log::LogLevel::kError)) {
            incident(kNotSubscribedIncident).write(ara::log::LogLevel::kError);
        }
        return false;
    }
    if (trace_enabled(ara::log::LogLevel::kInfo)) {
        incident(kCacheUpdateIncident).write(ara::log::LogLevel::kInfo);
    }
    return true;
}

void Event_impl_base::end_fetch(std::uint64_t received)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // The count includes samples passed over, so they are not offered again. With 4 seen, 12
    // received and a cache size of 5, the fetch takes 5, passes over 3 and records 12.
    m_state->lastSeen = received;
    m_state->armed = true;
}

void Event_impl_base::pass_over(std::uint64_t count, std::size_t cache_size)
{
    if (count == 0) {
        return;
    }
    const auto now = m_state->guard.clock();
    std::uint64_t report = 0;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->passedOver += count;
        m_state->cacheSize = cache_size;
        // Within the period counts only add up. If 5 are reported at 0 s and 3 more are passed
        // over at 4 s, those wait; 2 more at 10 s give a report of 5.
        if (m_state->reported && now - *m_state->reported < kPassedOverPeriod) {
            return;
        }
        report = m_state->passedOver;
        m_state->passedOver = 0;
        m_state->reported = now;
    }
    report_passed_over(report, cache_size);
}

void Event_impl_base::report_passed_over(std::uint64_t count, std::size_t cache_size) const
{
    const Event_base& event = *m_state->event;
    logger().write(ara::log::LogLevel::kWarn, event.service_id() + " instance " + event.instance_id() + " event " +
                                                  std::to_string(event.event_id()) + ": " + kPassedOverText +
                                                  std::to_string(count) + " (cache size " +
                                                  std::to_string(cache_size) + ")");
}

std::uint64_t Event_impl_base::last_seen() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->lastSeen;
}

// Set after a first subscription to one less than the received count when the buffer holds
// samples: with 7 received it becomes 6, so the next fetch finds one new sample.
void Event_impl_base::set_last_seen(std::uint64_t received)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->lastSeen = received;
}

Incident Event_impl_base::incident(const char* id) const { return m_state->guard.header(id); }

}  // namespace vo::com::cpp_binding::proxy
