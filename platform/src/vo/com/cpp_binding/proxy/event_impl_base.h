// Untyped part of a proxy field's notifier: its strand, subscription state and the receive
// handler, armed by a subscription, a new handler and each fetch, disarmed while it is posted.
#pragma once

#include "vo/com/cpp_binding/handler_guard.h"
#include "vo/com/cpp_binding/proxy/event_base.h"
#include "vo/com/cpp_binding/proxy/rport.h"
#include "vo/com/strand.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vo::com::cpp_binding::proxy {

class Event_impl_base {
public:
    /// The report of samples passed over: "<service> instance <instance> event <index>: " goes
    /// before it, the count and the cache size after.
    static constexpr const char* kPassedOverText =
        "samples came faster than the receive handler fetched them, passed over since the last report: ";
    static constexpr std::chrono::seconds kPassedOverPeriod{10};

    Event_impl_base(Rport& port, std::uint16_t event_id, std::shared_ptr<Event_base> event);
    /// Ends the subscription and stops the strand: waits for a running handler unless called in it.
    virtual ~Event_impl_base();
    Event_impl_base(const Event_impl_base&) = delete;
    Event_impl_base& operator=(const Event_impl_base&) = delete;

    void SetReceiveHandler(std::function<void()> handler);
    bool is_subscribed() const;

protected:
    /// Traces and marks the notifier subscribed (joining the shared event); true for the first call.
    bool subscribe_state();
    /// Ends the subscription (leaving the shared event), traced when `traced`; true when there was one.
    bool unsubscribe_state(bool traced);
    /// Traces the fetch; returns false (after the error trace) when not subscribed.
    bool begin_fetch() const;
    /// Records the count the fetch took samples at and re-arms the handler.
    void end_fetch(std::uint64_t received);
    /// Counts the samples a fetch passed over: more came since the last one than it takes (the
    /// cache size) or than the shared buffer kept. Reported at warning level, the first at once and
    /// then at most one report a period with the count since the last; the end of the
    /// subscription reports what is left.
    void pass_over(std::uint64_t count, std::size_t cache_size);
    std::uint64_t last_seen() const;
    void set_last_seen(std::uint64_t received);
    Incident incident(const char* id) const;

private:
    struct State;
    void report_passed_over(std::uint64_t count, std::size_t cache_size) const;
    std::shared_ptr<State> m_state;
};

}  // namespace vo::com::cpp_binding::proxy
