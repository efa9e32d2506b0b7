/*
 * Runs method calls on a thread pool, in parallel or one after the other, and traces their
 * exceptions instead of passing them on. The parallel processor shares a State with its queued
 * tasks, which count themselves in and out so that stop() can wait for them. The sequential one
 * leaves order and waiting to a Strand.
 */
#include "vo/com/cpp_binding/skeleton/method_processors.h"

#include "vo/com/cpp_binding/incident.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace vo::com::cpp_binding::skeleton {

namespace detail {

namespace {

constexpr const char* kCallExceptionIncident = "Method_call_exception";

// Catching everything lets the parallel processor's task go on to lower its running count;
// otherwise stop() would wait for ever.
void runCall(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        trace_exception(kCallExceptionIncident, e.what(), ara::log::LogLevel::kError);
    } catch (...) {
        trace_exception(kCallExceptionIncident, "unknown exception", ara::log::LogLevel::kError);
    }
}

}  // namespace

// Queued tasks share ownership of this, so a task the pool runs after the processor has gone still
// finds a valid mutex and drops its call.
struct Parallel_method_processor::State {
    std::mutex mutex;
    std::condition_variable idle;
    bool stopped = false;
    std::uint64_t generation = 0;  // raised by each stop: calls queued before it never run
    std::size_t running = 0;
};

namespace {

// Marks the processor whose call this thread is running, so that stop() can tell when it is called
// from inside one.
thread_local const Parallel_method_processor::State* t_inCall = nullptr;

}  // namespace

Parallel_method_processor::Parallel_method_processor(std::shared_ptr<static_thread_pool> pool)
    : m_pool(std::move(pool)), m_state(std::make_shared<State>())
{
}

Parallel_method_processor::~Parallel_method_processor() { stop(); }

bool Parallel_method_processor::dispatch(std::function<void()> call)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        generation = m_state->generation;
    }
    m_pool->execute([state = m_state, generation, call = std::move(call)] {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // The stopped flag alone is not enough: a call queued at generation 0 and run after a
            // stop() and a start() sees stopped false again, but generation 1, and is dropped.
            if (state->stopped || state->generation != generation) {
                return;
            }
            ++state->running;
        }
        // Saved and put back rather than cleared, so that a call nested in another on this thread
        // leaves the outer mark intact.
        const auto* outer = t_inCall;
        t_inCall = state.get();
        runCall(call);
        t_inCall = outer;
        std::lock_guard<std::mutex> lock(state->mutex);
        --state->running;
        state->idle.notify_all();
    });
    return true;
}

void Parallel_method_processor::stop()
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->stopped = true;
    ++m_state->generation;
    // A call that stops its own processor is itself counted in running. With 3 running, such a
    // caller waits until 1 is left, any other until 0; waiting for itself would never end.
    const std::size_t own = t_inCall == m_state.get() ? 1 : 0;
    m_state->idle.wait(lock, [&] { return m_state->running <= own; });
}

void Parallel_method_processor::start()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->stopped = false;
}

Sequential_method_processor::Sequential_method_processor(std::shared_ptr<static_thread_pool> pool)
    : m_pool(std::move(pool)), m_strand(std::make_shared<Strand>(m_pool))
{
}

bool Sequential_method_processor::dispatch(std::function<void()> call)
{
    std::shared_ptr<Strand> strand;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied under the lock and used outside it; the copy keeps the strand alive if start()
        // replaces it meanwhile.
        strand = m_strand;
    }
    strand->post([call = std::move(call)] { runCall(call); });
    return true;
}

void Sequential_method_processor::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A start without a stop before it keeps the strand and the calls queued on it.
    if (m_stopped) {
        m_strand = std::make_shared<Strand>(m_pool);
        m_stopped = false;
    }
}

void Sequential_method_processor::stop()
{
    std::shared_ptr<Strand> strand;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        strand = m_strand;
    }
    // Called without m_mutex, so that dispatch() and start() are not blocked while this waits for
    // a running call.
    strand->stop();
}

}  // namespace detail

std::unique_ptr<Method_processor> make_method_processor(Method_call_processing_mode mode,
                                                        std::shared_ptr<static_thread_pool> pool)
{
    switch (mode) {
    case Method_call_processing_mode::kParallel:
        return std::make_unique<detail::Parallel_method_processor>(std::move(pool));
    case Method_call_processing_mode::kSequential:
        return std::make_unique<detail::Sequential_method_processor>(std::move(pool));
    // Takes kNoDispatch as well as values outside the enum.
    default:
        return std::make_unique<detail::Noop_method_processor>();
    }
}

}  // namespace vo::com::cpp_binding::skeleton
