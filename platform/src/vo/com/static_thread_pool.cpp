/*
 * Runs queued tasks in order of arrival on a fixed set of threads. Pool and workers share one
 * State, whose mutex guards the queue, the counters and the stop flag; wake tells workers of tasks
 * or the stop, idle tells waiters that nothing is left. Shutdown drops tasks that have not started
 * and lets running ones finish.
 */
#include "vo/com/static_thread_pool.h"

#include <algorithm>

namespace vo::com {

static_thread_pool::static_thread_pool(std::size_t workers)
    : m_workerCount(std::max<std::size_t>(workers, 1)), m_state(std::make_shared<State>())
{
    // Held until all ids are recorded, so no worker can run a task, and ask on_worker(), before
    // its own id is listed.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_workers.reserve(m_workerCount);
    for (std::size_t i = 0; i < m_workerCount; ++i) {
        // Each worker holds its own reference to the state, so a detached one can finish after the
        // pool is gone.
        m_workers.emplace_back([state = m_state] { work(state); });
        m_state->workerIds.push_back(m_workers.back().get_id());
    }
}

static_thread_pool::~static_thread_pool() { shutdown(); }

void static_thread_pool::execute(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // A task handed in after the stop is dropped silently.
        if (m_state->stopped) {
            return;
        }
        m_state->tasks.push_back(std::move(task));
    }
    m_state->wake.notify_one();
}

void static_thread_pool::shutdown()
{
    std::lock_guard<std::mutex> joinLock(m_joinMutex);
    // Takes the queue out so that the dropped tasks are destroyed without the state mutex held;
    // what they captured may call back into the pool.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopped = true;
        dropped.swap(m_state->tasks);
    }
    m_state->wake.notify_all();
    m_state->idle.notify_all();
    const auto self = std::this_thread::get_id();
    for (auto& worker : m_workers) {
        // A repeated shutdown finds the threads already joined or detached and skips them.
        if (!worker.joinable()) {
            continue;
        }
        // A task may itself shut the pool down, and a thread cannot join itself.
        if (worker.get_id() == self) {
            worker.detach();
        } else {
            worker.join();
        }
    }
}

std::uint64_t static_thread_pool::wait_until_idle()
{
    const bool worker = on_worker();
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // A worker returns at once: its own task counts as running, so waiting for zero would never
    // end.
    if (!worker) {
        m_state->idle.wait(lock,
                           [this] { return m_state->stopped || (m_state->tasks.empty() && m_state->running == 0); });
    }
    return m_state->finished;
}

bool static_thread_pool::on_worker() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto& ids = m_state->workerIds;
    return std::find(ids.begin(), ids.end(), std::this_thread::get_id()) != ids.end();
}

void static_thread_pool::work(const std::shared_ptr<State>& state)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stopped || !state->tasks.empty(); });
        if (state->stopped) {
            return;
        }
        auto task = std::move(state->tasks.front());
        state->tasks.pop_front();
        ++state->running;
        lock.unlock();
        task();
        // Destroys the task's captures outside the lock and before running is lowered, so a waiter
        // that sees the pool idle knows they are released.
        task = nullptr;
        lock.lock();
        --state->running;
        ++state->finished;
        if (state->tasks.empty() && state->running == 0) {
            state->idle.notify_all();
        }
    }
}

}  // namespace vo::com
