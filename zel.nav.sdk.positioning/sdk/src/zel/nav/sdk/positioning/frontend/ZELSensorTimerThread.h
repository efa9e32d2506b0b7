// ZELSensorTimerThread: the fallback timer "ODN4PosSensor" of the live sensor manager; it
// requests a calculation by itself while no GNSS-triggered request comes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "veskcore/positioning/Thread.h"
#include "zel/common/system/Mutex.h"
#include "zel/common/system/Semaphore.h"

namespace zel::nav::sdk::positioning {

/// The first fallback comes when more than 1149 ms passed since the last request (the thread
/// wakes 1153 ms after it); then every 1001 ms (threshold 997) until a GNSS-triggered request
/// resets it. The request is sent through the callback on the timer thread.
class ZELSensorTimerThread : public veskcore::Thread {
public:
    static constexpr const wchar_t* kThreadName = L"ODN4PosSensor";
    static constexpr std::uint32_t kInitialWaitMs = 2500;
    /// Argument of the destructor's join (the thread port waits for the end regardless).
    static constexpr veskcore::Sint32 kJoinTimeOutMs = 1150;

    /// One kind of fallback step: the elapsed time that fires it, the wait it counts down from,
    /// the wait after firing and the line it logs.
    struct Step {
        std::uint32_t thresholdMs;
        std::uint32_t periodMs;
        std::uint32_t waitAfterFiringMs;
        const char* text;
    };
    static const Step kFirstStep;
    static const Step kRepeatedStep;

    using Request = std::function<void()>;

    explicit ZELSensorTimerThread(Request request);
    /// Stops the thread and joins it when it ever ran.
    ~ZELSensorTimerThread() override;

    void run() override;
    /// Sets the stop request and wakes the thread.
    void requestStop() override;
    /// After a GNSS-triggered request (on the caller's thread): the wait starts again from now at
    /// the first step's period.
    void resetByGnssTrigger();

    /// One fallback step at the current tick: fires when due; returns the next wait in ms.
    std::uint32_t fallbackStep();
    bool isRepeating() const { return m_bRepeat.load(); }

protected:
    /// Waits at most ms, ending early when the semaphore is posted.
    virtual void waitFor(std::uint32_t ms);

private:
    Request m_Request;
    std::uint32_t m_LastRequestMs = 0;
    std::atomic<bool> m_bRepeat{false};
    zel::common::system::Mutex m_Mutex;
    zel::common::system::Semaphore m_Wake{0};
};

}  // namespace zel::nav::sdk::positioning
