#include "ara/stm/detail/request_worker.h"

#include "ara/stm/detail/stm_log.h"

#include <exception>

namespace ara::stm::detail {

RequestWorker::RequestWorker(const ComponentClient& owner, StateRequestHandler handler)
    : m_owner(owner), m_handler(std::move(handler))
{
}

void RequestWorker::start()
{
    m_thread = std::thread([self = shared_from_this()] { self->run(); });
}

bool RequestWorker::post(std::uint32_t sequenceNumber, std::string state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) {
        return false;
    }
    m_queue.push_back(Request{sequenceNumber, std::move(state)});
    m_wake.notify_one();
    return true;
}

void RequestWorker::stop()
{
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        dropped = m_queue.size();
        m_queue.clear();
        m_wake.notify_one();
    }
    if (dropped > 0) {
        stmLog().LogWarn() << "component client" << m_owner.instance() << "ends with" << dropped
                           << "state requests not handled";
    }
    if (!m_thread.joinable()) {
        return;
    }
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();  // the running handler destroys its own client; the thread ends after it
    } else {
        m_thread.join();
    }
}

void RequestWorker::run()
{
    for (;;) {
        Request request{};
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) {
                return;
            }
            request = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            m_handler(m_owner, request.sequenceNumber, std::move(request.state));
        } catch (const std::exception& error) {
            stmLog().LogError() << "state request handler failed:" << error.what();
        } catch (...) {
            stmLog().LogError() << "state request handler failed with an unknown exception";
        }
    }
}

}  // namespace ara::stm::detail
