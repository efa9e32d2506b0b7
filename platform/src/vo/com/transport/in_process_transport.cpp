/*
 * Carries requests, replies, events and discovery news between providers and consumers through a
 * single queue. Public calls change the tables under m_mutex and append deliveries; the receive
 * thread in run() takes them out in order and calls the handlers with the mutex released. Event,
 * request and availability deliveries look their target up again when they run, so one that has
 * gone in the meantime is skipped. Each expected reply is one entry in m_calls, and whichever of
 * reply, withdrawal, timeout or close removes it first decides the outcome.
 */
#include "vo/com/transport/in_process_transport.h"

#include "vo/com/cpp_binding/incident.h"
#include "vo/com/exceptions.h"

#include <algorithm>

namespace vo::com::transport {

namespace {

constexpr const char* kDeliveryExceptionIncident = "Transport_delivery_exception";

bool names(const std::string& filter, const std::string& instance) { return filter == "*" || filter == instance; }

}  // namespace

In_process_transport::In_process_transport(std::chrono::milliseconds reply_time_limit)
    : m_replyTimeLimit(reply_time_limit), m_receiver([this] { run(); })
{
}

// Deliveries capture this as a raw pointer, so the receive thread has to be joined before the
// members go.
In_process_transport::~In_process_transport() { close(); }

void In_process_transport::enqueue(std::function<void()> delivery)
{
    m_queue.push_back(std::move(delivery));
    // One notification is enough, because only the receive thread waits on m_wake.
    m_wake.notify_one();
}

// Returns copies in offer order. With "7" and then "3" offered, the filter "*" gives 7, 3 and the
// filter "3" gives only 3; a service never offered gives an empty list.
std::vector<std::string> In_process_transport::instancesOf(const std::string& service, const std::string& filter) const
{
    std::vector<std::string> result;
    auto it = m_offerOrder.find(service);
    if (it != m_offerOrder.end()) {
        std::copy_if(it->second.begin(), it->second.end(), std::back_inserter(result),
                     [&](const std::string& instance) { return names(filter, instance); });
    }
    return result;
}

// The list is fixed when the delivery is queued, but the handler is looked up when it runs, so an
// unwatch in between suppresses the report. The handler is copied out so that it can run without
// the mutex and may even unwatch itself.
void In_process_transport::deliverAvailability(Watch_id id, std::vector<std::string> instances)
{
    enqueue([this, id, instances = std::move(instances)] {
        Availability_handler handler;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_watches.find(id);
            if (it == m_watches.end()) {
                return;
            }
            handler = it->second.handler;
        }
        handler(instances);
    });
}

void In_process_transport::reportAvailability(const std::string& service)
{
    for (const auto& [id, watch] : m_watches) {
        if (watch.service != service) {
            continue;
        }
        deliverAvailability(id, instancesOf(service, watch.filter));
    }
}

Watch_id In_process_transport::watch(const std::string& service, const std::string& instance_filter,
                                     Availability_handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Watch_id id = m_nextId++;
    // After close the caller still gets a fresh id, but nothing is registered under it.
    if (m_closed) {
        return id;
    }
    m_watches.emplace(id, Watch{service, instance_filter, std::move(handler)});
    // The first report goes to the new watch only.
    deliverAvailability(id, instancesOf(service, instance_filter));
    return id;
}

void In_process_transport::unwatch(Watch_id id)
{
    // Declared before the lock so that it is destroyed after the unlock; what the handler captured
    // may call back into the transport as it dies.
    Availability_handler dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_watches.find(id);
    if (it != m_watches.end()) {
        dropped = std::move(it->second.handler);
        m_watches.erase(it);
    }
}

bool In_process_transport::is_available(const Instance_address& address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_providers.count(address) != 0;
}

void In_process_transport::offer(const Instance_address& address, std::shared_ptr<Provider> provider)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) {
        return;
    }
    // Checked before anything is changed, so a refused offer leaves the tables as they were.
    if (m_providers.count(address) != 0) {
        throw Invalid_argument_exception("Instance " + address.instance + " of " + address.service +
                                         " is offered already");
    }
    m_providers.emplace(address, provider);
    m_offerOrder[address.service].push_back(address.instance);
    reportAvailability(address.service);
    // Subscriptions made before this offer are announced to the new provider now, after the
    // availability reports already queued.
    for (const auto& [id, subscription] : m_subscriptions) {
        if (subscription.address == address) {
            enqueue([provider, event = subscription.event, id = id] { provider->on_subscribe(event, id); });
        }
    }
}

void In_process_transport::stop_offer(const Instance_address& address)
{
    // Outlives the lock, so a provider released here for the last time is destroyed without the
    // mutex held.
    std::shared_ptr<Provider> dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_providers.find(address);
    if (it == m_providers.end()) {
        return;
    }
    dropped = std::move(it->second);
    m_providers.erase(it);
    auto& order = m_offerOrder[address.service];
    order.erase(std::remove(order.begin(), order.end(), address.instance), order.end());
    // The calls are collected first because complete() erases from m_calls, which would invalidate
    // the iterator of the loop. Their failures are queued ahead of the availability report.
    std::vector<std::uint64_t> gone;
    for (const auto& [call, pending] : m_calls) {
        if (pending.address == address) {
            gone.push_back(call);
        }
    }
    for (auto call : gone) {
        complete(call, kServiceNotAvailable, {});
    }
    reportAvailability(address.service);
}

void In_process_transport::deliverEvent(Subscriber_id id, std::uint32_t status, std::shared_ptr<const Bytes> payload)
{
    enqueue([this, id, status, payload = std::move(payload)] {
        std::shared_ptr<Consumer> consumer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_subscriptions.find(id);
            if (it == m_subscriptions.end()) {
                return;
            }
            // The strong reference keeps the consumer alive while on_event runs unlocked; a
            // consumer already destroyed is skipped.
            consumer = it->second.consumer.lock();
        }
        if (consumer) {
            consumer->on_event(status, *payload);
        }
    });
}

void In_process_transport::notify(const Instance_address& address, std::uint16_t event, std::uint32_t status,
                                  Bytes payload)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_providers.count(address) == 0) {
        return;
    }
    // All subscribers share one immutable buffer, so the payload is not copied for each of them.
    auto shared = std::make_shared<const Bytes>(std::move(payload));
    for (const auto& [id, subscription] : m_subscriptions) {
        if (subscription.event == event && subscription.address == address) {
            deliverEvent(id, status, shared);
        }
    }
}

void In_process_transport::notify_one(const Instance_address& address, std::uint16_t event, Subscriber_id subscriber,
                                      std::uint32_t status, Bytes payload)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_subscriptions.find(subscriber);
    // The id must belong to a live subscription of exactly this event and instance; otherwise the
    // payload is dropped silently.
    if (m_providers.count(address) == 0 || it == m_subscriptions.end() || it->second.event != event ||
        !(it->second.address == address)) {
        return;
    }
    deliverEvent(subscriber, status, std::make_shared<const Bytes>(std::move(payload)));
}

Subscriber_id In_process_transport::subscribe(const Instance_address& address, std::uint16_t event,
                                              std::weak_ptr<Consumer> consumer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Subscriber_id id = m_nextId++;
    if (m_closed) {
        return id;
    }
    m_subscriptions.emplace(id, Subscription{address, event, std::move(consumer)});
    // Without a provider the subscription just stays in the table, and offer() announces it later.
    auto it = m_providers.find(address);
    if (it != m_providers.end()) {
        enqueue([provider = it->second, event, id] { provider->on_subscribe(event, id); });
    }
    return id;
}

void In_process_transport::unsubscribe(Subscriber_id id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_subscriptions.erase(id);
}

void In_process_transport::request(const Instance_address& address, std::uint16_t method, Bytes payload,
                                   Reply_handler reply)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closed) {
        // Unlocked first, since the reply runs right here on the calling thread and may call back
        // into the transport.
        lock.unlock();
        if (reply) {
            reply(kServiceNotAvailable, {});
        }
        return;
    }
    const std::uint64_t call = m_nextId++;
    // Wraps from 65535 to 0. That cannot mix up replies, because they are matched by the 64-bit
    // call number and this id only goes to the provider.
    const std::uint16_t callId = m_nextCallId++;
    Reply_function replyFunction;
    if (reply) {
        m_calls.emplace(call, Pending_call{address, std::move(reply), Clock::now() + m_replyTimeLimit});
        // A provider may keep this function for as long as it likes: the weak pointer makes it do
        // nothing once the transport is gone, and complete() ignores a second use.
        replyFunction = [weak = weak_from_this(), call](std::uint8_t code, Bytes bytes) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            std::lock_guard<std::mutex> inner(self->m_mutex);
            self->complete(call, code, std::move(bytes));
        };
    }
    if (m_providers.count(address) == 0) {
        // Without a reply handler there is no entry in m_calls, so this does nothing.
        complete(call, kServiceNotAvailable, {});
        return;
    }
    enqueue([this, address, method, callId, payload = std::move(payload), replyFunction = std::move(replyFunction)] {
        std::shared_ptr<Provider> provider;
        {
            std::lock_guard<std::mutex> inner(m_mutex);
            auto it = m_providers.find(address);
            // No reply is lost here: the withdrawal or close that removed the provider has already
            // completed the call.
            if (it == m_providers.end()) {
                return;
            }
            provider = it->second;
        }
        provider->on_request(method, callId, payload, replyFunction);
    });
}

// Queues the reply and erases the entry, which is what limits a request to one reply. If a call
// has timed out and the provider answers afterwards, the entry is missing and the answer is
// dropped.
void In_process_transport::complete(std::uint64_t call, std::uint8_t code, Bytes payload)
{
    auto it = m_calls.find(call);
    if (it == m_calls.end()) {
        return;
    }
    enqueue([reply = std::move(it->second.reply), code, payload = std::move(payload)] { reply(code, payload); });
    m_calls.erase(it);
}

void In_process_transport::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_closed) {
            m_closed = true;
            // Ends because complete() erases the entry it is given.
            while (!m_calls.empty()) {
                complete(m_calls.begin()->first, kServiceNotAvailable, {});
            }
            m_providers.clear();
            m_offerOrder.clear();
            m_watches.clear();
            m_subscriptions.clear();
        }
    }
    m_wake.notify_all();
    // The receive thread leaves run() only once the queue is empty, so the failures queued above
    // are delivered before the join returns. It needs the mutex for that, hence the join outside
    // the lock, and it cannot join itself.
    if (m_receiver.joinable() && m_receiver.get_id() != std::this_thread::get_id()) {
        m_receiver.join();
    }
}

std::uint64_t In_process_transport::wait_until_idle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // On the receive thread the running delivery is the caller itself, so waiting would never end.
    if (std::this_thread::get_id() != m_receiver.get_id()) {
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_delivering; });
    }
    return m_finished;
}

void In_process_transport::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const auto now = Clock::now();
        std::vector<std::uint64_t> late;
        auto next = Clock::time_point::max();
        // Overdue calls are collected before they are completed, as complete() erases from this
        // map. The nearest remaining deadline limits the sleep below: with deadlines 40 ms and 90
        // ms away, the thread wakes after 40 ms.
        for (const auto& [call, pending] : m_calls) {
            if (pending.deadline <= now) {
                late.push_back(call);
            } else {
                next = std::min(next, pending.deadline);
            }
        }
        for (auto call : late) {
            complete(call, kTimeout, {});
        }
        if (m_queue.empty()) {
            if (m_closed) {
                m_idle.notify_all();
                return;
            }
            m_idle.notify_all();
            if (next == Clock::time_point::max()) {
                m_wake.wait(lock);
            } else {
                m_wake.wait_until(lock, next);
            }
            // Starts over after a wake-up of whatever cause, because the deadlines and the queue
            // may both have changed.
            continue;
        }
        auto delivery = std::move(m_queue.front());
        m_queue.pop_front();
        m_delivering = true;
        lock.unlock();
        // An exception leaving this thread would terminate the process, so it is traced and the
        // delivery counts as finished.
        try {
            delivery();
        } catch (const std::exception& e) {
            cpp_binding::trace_exception(kDeliveryExceptionIncident, e.what(), ara::log::LogLevel::kError);
        } catch (...) {
            cpp_binding::trace_exception(kDeliveryExceptionIncident, "unknown exception", ara::log::LogLevel::kError);
        }
        // Destroys the captures while the mutex is free, as their destructors may call the
        // transport, and before m_delivering is cleared, so that idle waiters wait for this too.
        delivery = nullptr;
        lock.lock();
        m_delivering = false;
        ++m_finished;
    }
}

}  // namespace vo::com::transport
