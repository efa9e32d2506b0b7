// Typed shared proxy event of one notifier (Notify of the generated form, README): the buffer of
// the newest 100 decoded samples, filled by the service types' decode operation.
#pragma once

#include "vo/com/cpp_binding/proxy/event_base.h"

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace vo::com::cpp_binding::proxy {

template <typename Notify>
class Event : public Event_base {
public:
    using value_type = typename Notify::value_type;
    using Sample_ptr = std::shared_ptr<const value_type>;
    /// Samples kept per event; the oldest is dropped when a sample arrives at a full buffer.
    static constexpr std::size_t kMaxSamples = 100;

    using Event_base::Event_base;

    /// Calls `Notify::event_data_received(event, message)`, the service types' decoder.
    void event_data_received(const Received_message& message) override { Notify::event_data_received(*this, message); }

    /// Appends one decoded sample under the write lock (dropping and counting the oldest when
    /// full), then tells the subscribers.
    void store(value_type sample)
    {
        auto shared = std::make_shared<const value_type>(std::move(sample));
        {
            std::unique_lock<std::shared_mutex> lock(m_bufferMutex);
            if (m_samples.size() >= kMaxSamples) {
                m_samples.pop_front();
                m_lost.fetch_add(1);
            }
            m_samples.push_back(std::move(shared));
            m_received.store(m_samples.size() + m_lost.load());
        }
        notify_all_subscribers();
    }

    /// The newest samples received after `seen` (a value of received_count), at most `limit`,
    /// oldest first; `received` gets the count they were taken at.
    std::deque<Sample_ptr> newest_since(std::uint64_t seen, std::size_t limit, std::uint64_t& received) const
    {
        std::shared_lock<std::shared_mutex> lock(m_bufferMutex);
        received = m_received.load();
        const std::uint64_t fresh = received > seen ? received - seen : 0;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>({fresh, limit, m_samples.size()}));
        return std::deque<Sample_ptr>(m_samples.end() - static_cast<std::ptrdiff_t>(count), m_samples.end());
    }

    /// A copy of the buffer, oldest first.
    std::deque<Sample_ptr> samples() const
    {
        std::shared_lock<std::shared_mutex> lock(m_bufferMutex);
        return m_samples;
    }

    bool empty() const
    {
        std::shared_lock<std::shared_mutex> lock(m_bufferMutex);
        return m_samples.empty();
    }

private:
    std::deque<Sample_ptr> m_samples;
};

/// One shared event per notifier and service instance in the process: the first proxy of an
/// instance makes it, later proxies of the same instance (on the same transport) reuse it.
template <typename Notify>
std::shared_ptr<Event<Notify>> shared_event(const Service_info& info,
                                            const std::shared_ptr<transport::Transport>& transport)
{
    struct Entry {
        std::weak_ptr<transport::Transport> transport;
        std::weak_ptr<Event<Notify>> event;
    };
    static std::mutex mutex;
    static std::multimap<std::string, Entry> registry;

    std::lock_guard<std::mutex> lock(mutex);
    auto range = registry.equal_range(info.instance);
    for (auto it = range.first; it != range.second;) {
        auto event = it->second.event.lock();
        if (!event) {
            it = registry.erase(it);
            continue;
        }
        if (it->second.transport.lock() == transport) {
            return event;
        }
        ++it;
    }
    auto event = std::make_shared<Event<Notify>>(Notify::kIndex, info, transport);
    registry.emplace(info.instance, Entry{transport, event});
    return event;
}

}  // namespace vo::com::cpp_binding::proxy
