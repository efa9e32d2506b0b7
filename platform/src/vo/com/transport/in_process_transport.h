// Transport within one process: payload bytes move between proxies and skeletons as copies, as a
// wire would carry them, delivered by one receive thread of the transport.
#pragma once

#include "vo/com/transport/transport.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace vo::com::transport {

// Must be owned by a shared_ptr: reply functions reach the transport through weak_from_this(), and
// without an owner providers' replies would be dropped and the calls would end by timeout.
class In_process_transport : public Transport, public std::enable_shared_from_this<In_process_transport> {
public:
    /// `reply_time_limit`: how long a request waits for its reply before it completes with kTimeout.
    explicit In_process_transport(std::chrono::milliseconds reply_time_limit);
    ~In_process_transport() override;

    std::uint8_t serialization_kind() const noexcept override { return 0; }

    Watch_id watch(const std::string& service, const std::string& instance_filter,
                   Availability_handler handler) override;
    void unwatch(Watch_id id) override;
    bool is_available(const Instance_address& address) const override;

    void offer(const Instance_address& address, std::shared_ptr<Provider> provider) override;
    void stop_offer(const Instance_address& address) override;
    void notify(const Instance_address& address, std::uint16_t event, std::uint32_t status, Bytes payload) override;
    void notify_one(const Instance_address& address, std::uint16_t event, Subscriber_id subscriber,
                    std::uint32_t status, Bytes payload) override;

    Subscriber_id subscribe(const Instance_address& address, std::uint16_t event,
                            std::weak_ptr<Consumer> consumer) override;
    void unsubscribe(Subscriber_id id) override;
    void request(const Instance_address& address, std::uint16_t method, Bytes payload, Reply_handler reply) override;

    void close() override;
    std::uint64_t wait_until_idle() override;

private:
    using Clock = std::chrono::steady_clock;

    struct Watch {
        std::string service;
        std::string filter;
        Availability_handler handler;
    };
    struct Subscription {
        Instance_address address;
        std::uint16_t event;
        // Weak, so a subscription does not keep its consumer alive; the subscriber has to hold it.
        std::weak_ptr<Consumer> consumer;
    };
    struct Pending_call {
        Instance_address address;
        Reply_handler reply;
        // Set when the request is made, so time spent in the queue counts against the limit.
        Clock::time_point deadline;
    };

    // All private members below expect m_mutex to be held.
    void enqueue(std::function<void()> delivery);
    std::vector<std::string> instancesOf(const std::string& service, const std::string& filter) const;
    void deliverAvailability(Watch_id id, std::vector<std::string> instances);
    void reportAvailability(const std::string& service);
    void complete(std::uint64_t call, std::uint8_t code, Bytes payload);
    void deliverEvent(Subscriber_id id, std::uint32_t status, std::shared_ptr<const Bytes> payload);
    // Unlike the helpers above, takes m_mutex itself and gives it up while it sleeps or runs a
    // delivery.
    void run();

    const std::chrono::milliseconds m_replyTimeLimit;
    mutable std::mutex m_mutex;
    // Wakes the receive thread for a new delivery or for close.
    std::condition_variable m_wake;
    // Signalled by the receive thread whenever it finds the queue empty.
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    // True while a delivery runs; it has left m_queue by then, so an empty queue alone does not
    // mean idle.
    bool m_delivering = false;
    bool m_closed = false;
    std::uint64_t m_finished = 0;

    std::map<Instance_address, std::shared_ptr<Provider>> m_providers;
    std::map<std::string, std::vector<std::string>> m_offerOrder;  // service -> instances in offer order
    std::map<Watch_id, Watch> m_watches;
    std::map<Subscriber_id, Subscription> m_subscriptions;
    // Holds only requests that want a reply and have not been completed yet.
    std::map<std::uint64_t, Pending_call> m_calls;
    // Shared by watches, subscriptions and calls, so an id of one kind is not reused for another.
    std::uint64_t m_nextId = 1;
    std::uint16_t m_nextCallId = 0;
    // Declared last because the thread starts in the constructor's initialiser list and uses the
    // members above at once.
    std::thread m_receiver;
};

}  // namespace vo::com::transport
