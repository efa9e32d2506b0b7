// A proxy field's notifier (one per field and proxy): subscription, receive handler and the cache
// of samples fetched from the field's shared event.
#pragma once

#include "ara/com/types.h"
#include "vo/com/cpp_binding/proxy/event.h"
#include "vo/com/cpp_binding/proxy/event_impl_base.h"

#include <functional>
#include <mutex>
#include <vector>

namespace vo::com::cpp_binding::proxy {

template <typename Notify>
class Event_impl : public Event_impl_base {
public:
    using value_type = typename Notify::value_type;
    using Sample_ptr = typename Event<Notify>::Sample_ptr;

    explicit Event_impl(Rport& port) : Event_impl(port, shared_event<Notify>(infoOf(port), port.transport())) {}

    /// Empties the cache and sets its size; the first call joins the shared event, whose newest
    /// buffered sample then counts as new. Arms the receive handler.
    void Subscribe(ara::com::EventCacheUpdatePolicy /*policy*/, std::size_t cache_size)
    {
        {
            std::lock_guard<std::mutex> lock(m_cacheMutex);
            m_cache.clear();
            m_cacheSize = cache_size;
            m_cache.reserve(cache_size);
        }
        if (subscribe_state()) {
            const std::uint64_t received = m_event->received_count();
            set_last_seen(m_event->empty() ? received : received - 1);
        }
    }

    /// Traces, empties the cache and leaves the shared event; the receive handler stays.
    void Unsubscribe()
    {
        if (unsubscribe_state(true)) {
            std::lock_guard<std::mutex> lock(m_cacheMutex);
            m_cache.clear();
        }
    }

    /// Replaces the cache by the newest samples received since the last fetch (at most the cache
    /// size), calls `f` for each and re-arms the receive handler; returns how many came. The others
    /// that came meanwhile are passed over and reported. Not subscribed: nothing is fetched.
    std::size_t GetNewSamples(const std::function<void(Sample_ptr)>& f = {})
    {
        if (!begin_fetch()) {
            return 0;
        }
        std::size_t limit = 0;
        {
            std::lock_guard<std::mutex> lock(m_cacheMutex);
            limit = m_cacheSize;
        }
        std::uint64_t received = 0;
        const std::uint64_t seen = last_seen();
        auto fresh = m_event->newest_since(seen, limit, received);
        {
            std::lock_guard<std::mutex> lock(m_cacheMutex);
            m_cache.assign(fresh.begin(), fresh.end());
        }
        end_fetch(received);
        pass_over(received > seen ? received - seen - fresh.size() : 0, limit);
        if (f) {
            for (const auto& sample : fresh) {
                f(sample);
            }
        }
        return fresh.size();
    }

    /// GetNewSamples without a function: true when any sample came.
    bool Update() { return GetNewSamples() > 0; }

    /// The cached samples, oldest first.
    std::vector<Sample_ptr> GetCachedSamples() const
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        return m_cache;
    }

    const std::shared_ptr<Event<Notify>>& shared() const noexcept { return m_event; }

private:
    Event_impl(Rport& port, std::shared_ptr<Event<Notify>> event)
        : Event_impl_base(port, Notify::kIndex, event), m_event(std::move(event))
    {
    }

    static Service_info infoOf(const Rport& port) { return {port.address().service, port.address().instance}; }

    std::shared_ptr<Event<Notify>> m_event;
    mutable std::mutex m_cacheMutex;
    std::vector<Sample_ptr> m_cache;
    std::size_t m_cacheSize = 0;
};

}  // namespace vo::com::cpp_binding::proxy
