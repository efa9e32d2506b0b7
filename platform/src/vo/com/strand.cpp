/*
 * Keeps a strand's tasks serial by having at most one runner for it on the pool. A post appends
 * under the mutex and schedules a runner if none is scheduled. The runner takes one task, runs it
 * with the mutex free and queues itself again while tasks remain, so strands sharing a worker take
 * turns. Each queued runner shares ownership of the state, so a Strand can be destroyed inside its
 * own task.
 */
#include "vo/com/strand.h"

#include "vo/com/cpp_binding/incident.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace vo::com {

namespace {

constexpr const char* kTaskExceptionIncident = "Strand_task_exception";

}  // namespace

struct Strand::State : std::enable_shared_from_this<Strand::State> {
    explicit State(std::shared_ptr<static_thread_pool> p) : pool(std::move(p)) {}

    std::shared_ptr<static_thread_pool> pool;
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    bool scheduled = false;  // a runner is queued on the pool or running
    bool running = false;    // a task is being run
    bool stopped = false;

    // Needs the mutex held, as both callers do; otherwise two posts could each see no runner and
    // queue one, and tasks would overlap.
    void schedule()
    {
        scheduled = true;
        pool->execute([self = shared_from_this()] { self->runOne(); });
    }

    void runOne();
};

namespace {

thread_local const Strand::State* t_current = nullptr;

}  // namespace

void Strand::State::runOne()
{
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped || tasks.empty()) {
            scheduled = false;
            idle.notify_all();
            return;
        }
        task = std::move(tasks.front());
        tasks.pop_front();
        running = true;
    }
    const State* outer = t_current;
    t_current = this;
    try {
        task();
    } catch (const std::exception& e) {
        cpp_binding::trace_exception(kTaskExceptionIncident, e.what(), ara::log::LogLevel::kError);
    } catch (...) {
        cpp_binding::trace_exception(kTaskExceptionIncident, "unknown exception", ara::log::LogLevel::kError);
    }
    // Destroys the captures while this still counts as running on the strand: a stop() elsewhere
    // waits for it, and a destructor that calls stop() returns at once.
    task = nullptr;
    t_current = outer;
    std::lock_guard<std::mutex> lock(mutex);
    running = false;
    if (!stopped && !tasks.empty()) {
        schedule();
    } else {
        scheduled = false;
    }
    idle.notify_all();
}

Strand::Strand(std::shared_ptr<static_thread_pool> pool) : m_state(std::make_shared<State>(std::move(pool))) {}

Strand::~Strand() { stop(); }

void Strand::post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->stopped) {
        return;
    }
    m_state->tasks.push_back(std::move(task));
    if (!m_state->scheduled) {
        m_state->schedule();
    }
}

void Strand::stop()
{
    // Declared before the lock, so the dropped tasks are destroyed after the mutex is released;
    // their captures may call back into the strand.
    std::deque<std::function<void()>> dropped;
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->stopped = true;
    dropped.swap(m_state->tasks);
    if (running_in_this_thread()) {
        return;
    }
    // Waits on running, not scheduled: a runner still queued finds stopped set and runs nothing,
    // and a pool that was shut down may have dropped it.
    m_state->idle.wait(lock, [this] { return !m_state->running; });
    lock.unlock();
}

bool Strand::running_in_this_thread() const noexcept { return t_current == m_state.get(); }

}  // namespace vo::com
