/*
 * Runs a tick periodically from a dedicated thread, with each tick in a future of its own. `start`
 * stores the period and spawns the thread; `run` then launches, sleeps, polls the future and
 * collects it before the next launch. `period` doubles as the stop signal: `stop` sets it to 0 and
 * joins, and the loop sees it after its current sleep.
 */
#include "timer/Phm_timer.h"

#include "ara/log/logging.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

namespace pos::timer {

namespace {

constexpr const char* kTimerContextId = "PHMT";
constexpr const char* kTimerContextDescription = "PHM Timer Logger";
constexpr const char* kTickFailedText = "Error in timer function:";
constexpr const char* kJoinFailedText = "Error when joining the timer thread:";
constexpr const char* kLaunchFailedText = "Timer function not started, trying again next period:";

std::future<void> launchAsync(const Phm_timer::Tick& tick)
{
    return std::async(std::launch::async, tick);
}

}  // namespace

Phm_timer::Phm_timer(Tick tick) : Phm_timer(std::move(tick), launchAsync) {}

Phm_timer::Phm_timer(Tick tick, Launcher launcher)
    : tick(std::move(tick)),
      launcher(std::move(launcher)),
      logger(ara::log::CreateLogger(kTimerContextId, kTimerContextDescription))
{
}

// The thread uses the members, and destroying a joinable `std::thread` ends the process, so it is
// joined first.
Phm_timer::~Phm_timer()
{
    stop();
}

void Phm_timer::start(std::int64_t periodMs, std::int64_t initialDelayMs)
{
    // Stored before the thread exists, because `run` takes a period of 0 as a stop.
    period.store(periodMs);
    thread = std::thread([this, initialDelayMs] { run(initialDelayMs); });
}

void Phm_timer::stop()
{
    period.store(0);
    if (!thread.joinable()) {
        return;
    }
    try {
        thread.join();
    } catch (const std::system_error& e) {
        logger.LogError() << kJoinFailedText << e.what();
    }
}

void Phm_timer::run(std::int64_t initialDelayMs)
{
    if (initialDelayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(initialDelayMs));  // resumes after signals
    }
    // Here the tick runs directly on the timer thread, so a join also waits for it.
    if (period.load() == 0) {
        try {
            tick();
        } catch (const std::exception& e) {
            logger.LogError() << kTickFailedText << e.what();
        }
        return;
    }
    launch();
    for (;;) {
        const std::int64_t current = period.load();
        if (current > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(current));
        }
        if (period.load() == 0) {
            // Waits for a tick that is still running, so none outlives `stop`.
            collect();
            return;
        }
        // The future is invalid after a failed launch, and waiting on it would be undefined; that
        // case goes on to a new launch.
        if (pendingTick.valid() && pendingTick.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            continue;  // the last tick still runs: skip this cycle
        }
        // Collected first, since assigning a new future would drop the old tick's exception
        // unlogged.
        collect();
        launch();
    }
}

void Phm_timer::collect()
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!pendingTick.valid()) {
        return;
    }
    try {
        pendingTick.get();
    } catch (const std::exception& e) {
        logger.LogError() << kTickFailedText << e.what();
    }
}

void Phm_timer::launch()
{
    std::lock_guard<std::mutex> guard(mutex);
    try {
        pendingTick = launcher(tick);
    } catch (const std::system_error& e) {
        // Left invalid, so that the next cycle skips the wait and launches again.
        pendingTick = std::future<void>();
        logger.LogError() << kLaunchFailedText << e.what();
    }
}

}  // namespace pos::timer
