// How a skeleton's method calls are run: not at all (mode 0), in parallel on thread pool 0
// (mode 1), one after the other on a strand (mode 2).
#pragma once

#include "vo/com/static_thread_pool.h"
#include "vo/com/strand.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vo::com::cpp_binding {

enum class Method_call_processing_mode : std::uint8_t {
    kNoDispatch = 0,
    kParallel = 1,
    kSequential = 2,
};

namespace skeleton {

class Method_processor {
public:
    virtual ~Method_processor() = default;
    /// Runs or queues one call; false when this processor dispatches nothing by itself.
    virtual bool dispatch(std::function<void()> call) = 0;
    /// Accepts calls again after a stop.
    virtual void start() = 0;
    /// Drops the calls not yet started and waits for the running ones, unless called in one.
    virtual void stop() = 0;
};

namespace detail {

class Noop_method_processor : public Method_processor {
public:
    bool dispatch(std::function<void()> /*call*/) override { return false; }
    void start() override {}
    void stop() override {}
};

class Parallel_method_processor : public Method_processor {
public:
    explicit Parallel_method_processor(std::shared_ptr<static_thread_pool> pool);
    ~Parallel_method_processor() override;
    bool dispatch(std::function<void()> call) override;
    void start() override;
    void stop() override;

    struct State;

private:
    std::shared_ptr<static_thread_pool> m_pool;
    std::shared_ptr<State> m_state;
};

class Sequential_method_processor : public Method_processor {
public:
    explicit Sequential_method_processor(std::shared_ptr<static_thread_pool> pool);
    bool dispatch(std::function<void()> call) override;
    void start() override;
    void stop() override;

private:
    std::shared_ptr<static_thread_pool> m_pool;
    std::mutex m_mutex;
    std::shared_ptr<Strand> m_strand;  // a stopped strand stays stopped: a start makes a new one
    bool m_stopped = false;
};

}  // namespace detail

/// The processor of `mode`; an unknown mode dispatches nothing.
std::unique_ptr<Method_processor> make_method_processor(Method_call_processing_mode mode,
                                                        std::shared_ptr<static_thread_pool> pool);

}  // namespace skeleton
}  // namespace vo::com::cpp_binding
