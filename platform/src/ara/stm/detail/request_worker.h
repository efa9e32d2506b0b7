// The thread of one component client that hands state requests to its handler one by one.
#pragma once

#include "ara/stm/component_client.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ara::stm::detail {

class RequestWorker : public std::enable_shared_from_this<RequestWorker> {
public:
    RequestWorker(const ComponentClient& owner, StateRequestHandler handler);
    RequestWorker(const RequestWorker&) = delete;
    RequestWorker& operator=(const RequestWorker&) = delete;

    /// Starts the thread; it keeps the worker alive until it ends.
    void start();
    /// Queues a request; false when the worker is stopping.
    bool post(std::uint32_t sequenceNumber, std::string state);
    /// Drops queued requests and ends the thread after a running handler. Waits for it, except
    /// when called on the worker's own thread (from inside the handler).
    void stop();

private:
    struct Request {
        std::uint32_t sequenceNumber;
        std::string state;
    };

    void run();

    const ComponentClient& m_owner;
    StateRequestHandler m_handler;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace ara::stm::detail
