// A periodic timer: a thread that starts the tick asynchronously once per period, never two at a
// time; a tick still running at a period's end makes the timer skip that cycle.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace ara::log {
class Logger;
}

namespace pos::timer {

class Phm_timer {
public:
    using Tick = std::function<void()>;
    /// Starts one tick asynchronously; std::async unless a test gives another.
    using Launcher = std::function<std::future<void>(const Tick&)>;

    explicit Phm_timer(Tick tick);
    Phm_timer(Tick tick, Launcher launcher);
    ~Phm_timer();
    Phm_timer(const Phm_timer&) = delete;
    Phm_timer& operator=(const Phm_timer&) = delete;

    /// On a stopped timer only. A period of 0 (or a stop during the delay) calls the tick once
    /// after the delay.
    void start(std::int64_t periodMs, std::int64_t initialDelayMs);
    /// The timer thread collects its last tick and ends; a second stop does nothing.
    void stop();

private:
    void run(std::int64_t initialDelayMs);
    /// Takes the finished tick's result; a tick's exception is logged.
    void collect();
    /// Starts the next tick; a tick that cannot be started (no thread to be had) is logged and
    /// tried again next period.
    void launch();

    std::atomic<std::int64_t> period{0};
    Tick tick;
    Launcher launcher;
    std::thread thread;
    std::future<void> pendingTick;
    ara::log::Logger& logger;
    std::mutex mutex;
};

}  // namespace pos::timer
