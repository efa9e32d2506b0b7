// Fixed set of worker threads that run posted tasks; the binding's handlers run on them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vo::com {

class static_thread_pool {
public:
    explicit static_thread_pool(std::size_t workers);
    ~static_thread_pool();
    static_thread_pool(const static_thread_pool&) = delete;
    static_thread_pool& operator=(const static_thread_pool&) = delete;

    /// Queues `task`; dropped once the pool is shut down. A task must not throw.
    void execute(std::function<void()> task);

    /// Drops the queued tasks and joins the workers (a worker that shuts its own pool down is
    /// detached instead). Later tasks are dropped.
    void shutdown();

    /// Test hook: waits until no task is queued or running (not when called on a worker); returns
    /// the number of tasks finished so far.
    std::uint64_t wait_until_idle();

    std::size_t worker_count() const noexcept { return m_workerCount; }
    /// True when the calling thread is one of this pool's workers.
    bool on_worker() const;

private:
    // Kept alive by every worker, so that a worker whose task destroyed the pool ends cleanly.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<std::function<void()>> tasks;
        std::size_t running = 0;
        std::uint64_t finished = 0;
        bool stopped = false;
        std::vector<std::thread::id> workerIds;
    };
    static void work(const std::shared_ptr<State>& state);

    const std::size_t m_workerCount;
    std::shared_ptr<State> m_state;
    std::vector<std::thread> m_workers;
    std::mutex m_joinMutex;
};

}  // namespace vo::com
