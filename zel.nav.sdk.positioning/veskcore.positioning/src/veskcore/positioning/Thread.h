// A named framework thread: stop request, start with a stack size, join, and two stored priorities.
#pragma once

#include <string>

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/Runnable.h"
#include "veskcore/positioning/ThreadPort.h"
#include "veskcore/positioning/VeskSimpleMutex.h"
#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

/// Threads stop cooperatively: run loops test isStopRequested; the owner requests the stop, wakes
/// the thread and joins it. A subclass whose run uses its own members stops and joins its thread
/// in its own destructor; this destructor only requests the stop and waits for the end.
class Thread : public Runnable {
public:
    /// Stack of start: 512 KiB.
    static constexpr Sint32 kDefaultStackSize = 0x80000;

    Thread(const std::wstring& name, Runnable* runnable);
    explicit Thread(Runnable* runnable);
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Runs the attached runnable, if any.
    void run() override;
    /// Requests the stop of a running thread and waits for its end.
    ~Thread() override;
    /// Called on the thread before and after run; nothing by default.
    virtual void onThreadStart(Error* pError);
    virtual void onThreadEnd(Error* pError);
    /// Sets the stop request; the body ends when it next tests it.
    virtual void requestStop();

    /// Clears the stop request and starts with the stored priority of the kind set last and a
    /// stack of kDefaultStackSize. A running thread is not started again.
    void start(Error* pError);
    void startWithPriority(Sint32 priority, Sint32 stackSize, Error* pError);
    void startWithOSPriority(Sint32 osPriority, Sint32 stackSize, Error* pError);

    bool isStopRequested() const;
    /// From the start until the body has returned.
    bool isRunning() const;
    /// The body has begun at least once.
    bool hasStarted() const;
    /// Waits for the end of the thread (the time-out is not applied); true at once when no thread
    /// was started. A joined object can be started again.
    bool join(Sint32 timeOutMs, Error* pError);

    /// Stored for the next start (applying them has no effect in this port).
    void setPriority(Sint32 priority, Error* pError);
    void setOSPriority(Sint32 osPriority, Error* pError);
    Sint32 getPriority() const;
    Sint32 getOSPriority() const;

    /// Refused (false, name kept) while running or for an empty name.
    bool setName(const std::wstring& name);
    std::wstring getName() const;
    NativeThreadId getHandle() const;

    static void sleep(Sint32 ms, Error* pError);

protected:
    /// Takes back a stop request while the thread keeps running (a run loop that pauses).
    void clearStopRequest();

private:
    static void threadMain(void* argument);
    void startWith(ThreadPort::PriorityKind kind, Sint32 priority, Sint32 stackSize, Error* pError);
    void applyPriority(ThreadPort::PriorityKind kind, Sint32 priority, Error* pError);
    bool isRunningLocked() const;

    NativeThreadId m_handle = 0;
    std::wstring m_name;
    Runnable* m_runnable;
    bool m_running = false;
    bool m_started = false;
    Sint32 m_priority = -1;
    Sint32 m_osPriority = 0;
    bool m_useOSPriority = false;
    bool m_stopRequested = false;
    mutable VeskSimpleMutex m_lock;
};

}  // namespace veskcore
