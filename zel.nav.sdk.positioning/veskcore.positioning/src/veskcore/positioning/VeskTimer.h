// A framework thread that calls its tick once per period of a common-library software timer.
#pragma once

#include "zel/common/ipc/Object.h"

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/Thread.h"
#include "veskcore/positioning/VeskSimpleMutex.h"
#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

/// States: 0 never armed, 1 armed (ticking), 2 disarmed. onTimer runs on the timer thread, one
/// call per expiry, never two at a time, without the timer's lock. A subclass calls requestStop in
/// its own destructor, so that no tick runs while its members go.
class VeskTimer : public Thread {
public:
    static constexpr const wchar_t* kThreadName = L"VeskTimer";

    explicit VeskTimer(Sint32 periodMs);
    /// Stops the thread (requestStop), then releases the software timer.
    ~VeskTimer() override;

    void run() override;
    /// Wakes a running timer thread whatever its state, makes it leave its loop, joins it and
    /// leaves the timer disarmed. Nothing happens while no thread runs. Called on the timer thread
    /// itself it only makes the loop end after the current tick.
    void requestStop() override;
    /// One tick.
    virtual void onTimer() = 0;
    /// Called once when the thread body begins; nothing by default.
    virtual void onStart();
    /// Called once when the thread body ends; disarm by default.
    virtual void onStop();

    /// Arms the timer, then starts the thread unless it runs.
    void start(Error* pError);
    void arm();
    /// Stops the software timer and drops the expiries not yet taken.
    void disarm();
    void disarmIfActive();
    /// Takes effect at once; an armed timer restarts its count with the new period.
    void setPeriod(Sint32 periodMs);
    Sint32 getPeriod() const;
    /// Armed.
    bool isActive() const;
    /// Blocks until the software timer's next expiry.
    void waitForExpiry();

private:
    /// arm; false when the software timer could not be started.
    bool armTimer();
    /// Restarts the software timer periodic with the period (under m_lock); false when it failed.
    bool startSoftwareTimer(Sint32 periodMs);

    Sint32 m_period;
    mutable VeskSimpleMutex m_lock;
    Sint32 m_state;
    zel::common::ipc::Object* m_timer;
};

}  // namespace veskcore
