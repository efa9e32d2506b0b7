/*
 * Runs a body on a native thread made through ThreadPort and keeps its state behind m_lock. start
 * and its variants lead to startWith, which creates the thread; threadMain then calls the start
 * hook, run and the end hook there. Stopping is cooperative: a request only sets a flag that the
 * body has to poll. Priorities exist on two scales, and after one is set the other is read back
 * from the port, so that both members describe the same thread.
 */
#include "veskcore/positioning/Thread.h"

#include "veskcore/positioning/FrameworkErrorInfo.h"
#include "veskcore/positioning/ReportSite.h"
#include "veskcore/positioning/StringUtil.h"

namespace veskcore {

namespace {

using ThreadPort::PriorityKind;

/// The reports of the thread operations, one row per priority kind where they differ.
struct KindSites {
    // Each entry is a code and a source line. The two kinds share their codes and differ only in
    // the lines.
    ReportSite createFailed;
    ReportSite readBackAfterStart;
    ReportSite setRejected;
    ReportSite readBackAfterSet;
};
constexpr KindSites kNormalSites{{22, 313}, {18, 321}, {19, 184}, {18, 191}};
constexpr KindSites kOperatingSystemSites{{22, 345}, {18, 353}, {19, 214}, {18, 221}};
constexpr ReportSite kJoinFailed{20, 149};
constexpr ReportSite kSleepFailed{21, 238};

const KindSites& sitesOf(PriorityKind kind)
{
    return kind == PriorityKind::Normal ? kNormalSites : kOperatingSystemSites;
}

PriorityKind otherKind(PriorityKind kind)
{
    return kind == PriorityKind::Normal ? PriorityKind::OperatingSystem : PriorityKind::Normal;
}

}  // namespace

Thread::Thread(const std::wstring& name, Runnable* runnable) : m_name(name), m_runnable(runnable) {}

Thread::Thread(Runnable* runnable) : Thread(std::wstring(), runnable) {}

Thread::~Thread()
{
    NativeThreadId handle = 0;
    {
        VeskSimpleMutexLocker locker(m_lock);
        if (m_running) {
            m_stopRequested = true;
        }
        handle = m_handle;
        m_handle = 0;
    }
    // Joined after the lock is released: threadMain needs m_lock to clear m_running, so waiting
    // with the lock held would block both threads.
    if (handle != 0) {
        Error ignored;
        ThreadPort::join(handle, 0, &ignored);
    }
}

void Thread::run()
{
    // Without a runnable the body returns at once and the thread ends after its hooks.
    if (m_runnable != nullptr) {
        m_runnable->run();
    }
}

// Both hooks are called by threadMain on the new thread, without m_lock held and with a null
// error.
void Thread::onThreadStart(Error* /*pError*/) {}

void Thread::onThreadEnd(Error* /*pError*/) {}

void Thread::requestStop()
{
    VeskSimpleMutexLocker locker(m_lock);
    m_stopRequested = true;
}

void Thread::clearStopRequest()
{
    VeskSimpleMutexLocker locker(m_lock);
    m_stopRequested = false;
}

void Thread::start(Error* pError)
{
    // startWith takes m_lock again while it is held here, so the lock must allow the same thread
    // to enter twice.
    VeskSimpleMutexLocker locker(m_lock);
    if (m_running) {
        return;
    }
    // A request left from an earlier run would otherwise stop the new one. startWithPriority and
    // startWithOSPriority do not clear it.
    m_stopRequested = false;
    if (m_useOSPriority) {
        startWith(PriorityKind::OperatingSystem, m_osPriority, kDefaultStackSize, pError);
    } else {
        startWith(PriorityKind::Normal, m_priority, kDefaultStackSize, pError);
    }
}

void Thread::startWithPriority(Sint32 priority, Sint32 stackSize, Error* pError)
{
    startWith(PriorityKind::Normal, priority, stackSize, pError);
}

void Thread::startWithOSPriority(Sint32 osPriority, Sint32 stackSize, Error* pError)
{
    startWith(PriorityKind::OperatingSystem, osPriority, stackSize, pError);
}

void Thread::startWith(PriorityKind kind, Sint32 priority, Sint32 stackSize, Error* pError)
{
    VeskSimpleMutexLocker locker(m_lock);
    if (m_running) {
        return;
    }
    // m_running is false here, so the old body has already left run and its end hook.
    if (m_handle != 0) {
        // The previous run has ended; its thread is released before the next one is made.
        Error ignored;
        ThreadPort::join(m_handle, 0, &ignored);
    }
    const KindSites& sites = sitesOf(kind);
    Error portError;
    // The new thread can start before create returns, but threadMain waits for m_lock. It
    // therefore sees m_handle set, and cannot clear m_running before it is set below.
    m_handle = ThreadPort::create(&Thread::threadMain, this, m_name, priority, stackSize, kind, &portError);
    if (!portError.isOk()) {
        reportAt<FrameworkErrorInfo>(pError, sites.createFailed, 0, &portError);
        return;
    }
    // Running from here on (the body clears it when it returns), so that the object counts as
    // running as soon as start returns.
    m_running = true;
    (kind == PriorityKind::Normal ? m_priority : m_osPriority) = priority;
    Error readError;
    const Sint32 other = ThreadPort::getPriority(m_handle, otherKind(kind), &readError);
    // This failure is reported although the thread was created and is running; the priority of the
    // other scale then keeps its old value.
    if (!readError.isOk()) {
        reportAt<FrameworkErrorInfo>(pError, sites.readBackAfterStart, 0, &readError);
        return;
    }
    (kind == PriorityKind::Normal ? m_osPriority : m_priority) = other;
}

void Thread::threadMain(void* argument)
{
    Thread* self = static_cast<Thread*>(argument);
    if (self == nullptr) {
        return;
    }
    {
        // The lock covers just the flags. It must be free during run, or isStopRequested and
        // requestStop would block other threads for the whole run.
        VeskSimpleMutexLocker locker(self->m_lock);
        self->m_running = true;
        // Unlike m_running this stays set after the body returns, which lets join still wait for a
        // thread that has just finished.
        self->m_started = true;
    }
    self->onThreadStart(nullptr);
    self->run();
    self->onThreadEnd(nullptr);
    VeskSimpleMutexLocker locker(self->m_lock);
    self->m_running = false;
}

bool Thread::isStopRequested() const
{
    VeskSimpleMutexLocker locker(m_lock);
    return m_stopRequested;
}

bool Thread::isRunningLocked() const
{
    // The caller must hold m_lock. The flag alone is not enough, as join and the destructor reset
    // the handle separately.
    return m_running && m_handle != 0;
}

bool Thread::isRunning() const
{
    VeskSimpleMutexLocker locker(m_lock);
    return isRunningLocked();
}

bool Thread::hasStarted() const
{
    VeskSimpleMutexLocker locker(m_lock);
    return m_started;
}

bool Thread::join(Sint32 timeOutMs, Error* pError)
{
    NativeThreadId handle = 0;
    {
        VeskSimpleMutexLocker locker(m_lock);
        // A thread that was never started counts as joined. One just created passes this test
        // through m_running, even before its body has set m_started.
        if (!m_running && !m_started) {
            return true;
        }
        handle = m_handle;
    }
    if (handle == 0) {
        return true;
    }
    Error portError;
    const bool joined = ThreadPort::join(handle, timeOutMs, &portError);
    if (!portError.isOk()) {
        reportAt<FrameworkErrorInfo>(pError, kJoinFailed, 0, &portError);
    }
    // A thread that joins itself is still running, so its handle is kept for others to join.
    if (joined && handle != ThreadPort::currentThreadId()) {
        // The C library gives the id of an ended thread to later threads: a joined handle is
        // forgotten, so that neither a later join nor the destructor waits for one of those.
        VeskSimpleMutexLocker locker(m_lock);
        // The wait ran without the lock, so another thread may have started a new run meanwhile;
        // its handle must not be erased.
        if (m_handle == handle) {
            m_handle = 0;
        }
    }
    return joined;
}

void Thread::setPriority(Sint32 priority, Error* pError)
{
    applyPriority(PriorityKind::Normal, priority, pError);
}

void Thread::setOSPriority(Sint32 osPriority, Error* pError)
{
    applyPriority(PriorityKind::OperatingSystem, osPriority, pError);
}

void Thread::applyPriority(PriorityKind kind, Sint32 priority, Error* pError)
{
    VeskSimpleMutexLocker locker(m_lock);
    const bool normal = kind == PriorityKind::Normal;
    (normal ? m_priority : m_osPriority) = priority;
    // Priority and scale are stored before the running test, so a call on a stopped thread takes
    // effect at the next start.
    m_useOSPriority = !normal;
    if (!isRunningLocked()) {
        return;
    }
    const KindSites& sites = sitesOf(kind);
    Error portError;
    ThreadPort::setPriority(m_handle, priority, kind, &portError);
    if (!portError.isOk()) {
        // The rejected value travels as the report's parameter; the member set above keeps it.
        reportAt<FrameworkErrorInfo>(pError, sites.setRejected, 0, &portError,
                                     WStringList{StringUtil::intToWString(priority)});
        return;
    }
    Error readError;
    const Sint32 other = ThreadPort::getPriority(m_handle, otherKind(kind), &readError);
    if (!readError.isOk()) {
        reportAt<FrameworkErrorInfo>(pError, sites.readBackAfterSet, 0, &readError);
        return;
    }
    (normal ? m_osPriority : m_priority) = other;
}

Sint32 Thread::getPriority() const
{
    VeskSimpleMutexLocker locker(m_lock);
    return m_priority;
}

Sint32 Thread::getOSPriority() const
{
    VeskSimpleMutexLocker locker(m_lock);
    return m_osPriority;
}

bool Thread::setName(const std::wstring& name)
{
    VeskSimpleMutexLocker locker(m_lock);
    // The name is handed over only when the native thread is created, so a change during a run is
    // refused, as is an empty name.
    if (isRunningLocked() || name.empty()) {
        return false;
    }
    m_name = name;
    return true;
}

std::wstring Thread::getName() const
{
    VeskSimpleMutexLocker locker(m_lock);
    return m_name;
}

NativeThreadId Thread::getHandle() const
{
    VeskSimpleMutexLocker locker(m_lock);
    return m_handle;
}

void Thread::sleep(Sint32 ms, Error* pError)
{
    Error portError;
    // The port writes to a local error, which is passed on as the cause of the framework's own
    // report.
    ThreadPort::sleep(ms, &portError);
    if (!portError.isOk()) {
        reportAt<FrameworkErrorInfo>(pError, kSleepFailed, 0, &portError);
    }
}

}  // namespace veskcore
