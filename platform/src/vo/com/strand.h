// Serial task queue on a thread pool: its tasks run one at a time, in posting order.
#pragma once

#include "vo/com/static_thread_pool.h"

#include <functional>
#include <memory>

namespace vo::com {

class Strand {
public:
    explicit Strand(std::shared_ptr<static_thread_pool> pool);
    /// Stops the strand (see stop).
    ~Strand();
    Strand(const Strand&) = delete;
    Strand& operator=(const Strand&) = delete;

    /// Queues `task`; dropped when the strand is stopped. An exception leaving a task is traced
    /// and caught here, so the worker goes on.
    void post(std::function<void()> task);

    /// Drops the tasks not yet started, refuses later ones and waits until the running task has
    /// returned, unless called on this strand.
    void stop();

    /// True when the calling thread is running a task of this strand.
    bool running_in_this_thread() const noexcept;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace vo::com
