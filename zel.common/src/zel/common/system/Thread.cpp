/*
 * Runs a Runnable on a POSIX thread and keeps a Thread object for threads it did not start.
 * start() and its variants read the settings by thread name, startInternal creates the thread, and
 * runThread sets the thread-specific pointer, runs the body and leaves the ThreadMap; join() or
 * halt() then clears the state. m_mutex guards the flags, id, name and interrupt slot, and is
 * released while another thread is being waited for, since that thread takes it as well. An object
 * can be started once.
 */
#include "zel/common/system/Thread.h"

#include <errno.h>

#include <cstdio>
#include <exception>

#include "zel/common/config/ConfigManager.h"
#include "zel/common/errors/AssertFatal.h"
#include "zel/common/errors/FatalError.h"
#include "zel/common/errors/IllegalStateException.h"
#include "zel/common/props/Interruptible.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/ThreadMap.h"
#include "zel/common/system/posix/POSIXSched.h"

namespace zel::common::system {

namespace {
constexpr errors::FatalSite kExecutedTwiceSite{"zel.common/src/zel/common/system/Thread", 383};
const char* const kExecutedTwice = "Thread may be executed only once!";
const char* const kStillRunning = "!m_running";
const char* const kAlreadyRegistered = "Interruptible already registered!";
const char* const kDestroyRunningFormat = "Warning: destroying thread object of running thread('%s')!";
const char* const kUnknownException = "Unknown exception!";

config::ConfigManager& settings()
{
    return *config::ConfigManager::getInstance();
}

/// Adopts the process's main thread under the program's short name before main runs.
struct MainThreadRegistration {
    // Runs during static initialisation, so the configuration, the thread map and the thread keys
    // must be usable before main.
    MainThreadRegistration()
    {
        Thread* main = Thread::getCurrentThread();
        main->setName(program_invocation_short_name);
        main->applySettings("");
    }
};
const MainThreadRegistration g_mainThreadRegistration;
}  // namespace

Thread::Thread(const std::string& name, Runnable* runnable) : m_name(name), m_runnable(runnable) {}

// For a thread that already runs: the flags say started, running and executed, so a later start()
// is fatal and applySettings() takes effect.
Thread::Thread(ThreadId id) : m_threadId(id), m_started(true), m_running(true), m_executed(true) {}

Thread::~Thread()
{
    bool halt = false;
    {
        MutexGuard guard(m_mutex);
        if (m_running && m_started && m_threadId != getCurrentThreadId()) {
            std::printf(kDestroyRunningFormat, m_name.c_str());
            // Acted on after the guard's scope: halt() releases one lock level, and with a second
            // one still held here the target could not take m_mutex.
            halt = true;
        } else if (m_started && !m_adopted && m_threadId != getCurrentThreadId()) {
            // Ended but never joined: let the system reclaim it.
            pthread_detach(static_cast<pthread_t>(m_threadId));
        }
    }
    if (halt) {
        this->halt();
    }
}

void Thread::run()
{
    if (m_runnable != nullptr) {
        m_runnable->run();
    }
}

Thread::ThreadId Thread::start()
{
    return startWithStack(kDefaultStackSize);
}

Thread::ThreadId Thread::startWithStack(std::uint32_t stackSize)
{
    return startWithSettings("", false, stackSize);
}

Thread::ThreadId Thread::startWithMode(const std::string& mode, std::uint32_t stackSize)
{
    return startWithSettings(mode, true, stackSize);
}

Thread::ThreadId Thread::startWithSettings(const std::string& mode, bool withMode, std::uint32_t stackSize)
{
    const std::string name = getName();
    const config::ConfigManager& cfg = settings();
    std::int32_t priority = -1;
    std::string partition;
    std::int32_t policyIndex = config::ConfigManager::kSchedUnset;
    std::uint32_t affinity = 0;
    cfg.getStackSize(name, stackSize);
    // Only the priority lookup depends on withMode; partition and policy get the mode in either
    // case, empty when the caller gave none.
    if (withMode) {
        cfg.getPriority(name, mode, priority);
    } else {
        cfg.getPriority(name, priority);
    }
    cfg.getPartition(name, mode, partition);
    cfg.getSchedPolicy(name, mode, policyIndex);
    cfg.getCpuAffinity(name, affinity);
    return startInternal(priority, stackSize, partition, posix::policyFromIndex(policyIndex), affinity);
}

Thread::ThreadId Thread::startInternal(std::int32_t priority, std::uint32_t stackSize, const std::string& partition,
                                       std::int32_t policy, std::uint32_t affinity)
{
    // Held until the fields and the map entry are set; the new thread starts by taking the same
    // mutex in runThread, so its body cannot see a half-filled object.
    MutexGuard guard(m_mutex);
    if (m_executed) {
        ASSERT_FATAL_AT(kExecutedTwiceSite, "%s", kExecutedTwice);
    }
    const ThreadId id = posix::startThread(&Thread::runThread, this, priority, stackSize, partition, policy, affinity);
    m_threadId = id;
    m_started = true;
    m_running = true;
    m_executed = true;
    ThreadMap::instance().insert(id, this, m_name);
    return id;
}

void Thread::runThread(Thread* thread)
{
    {
        MutexGuard guard(thread->m_mutex);
        // Makes getCurrentThread() return this object inside the body instead of adopting the
        // thread a second time.
        posix::setSpecific(posix::getCurrentThreadKey(), thread);
    }
    // Runs without m_mutex, so that other threads can query, rename or interrupt this one. A
    // cancelled thread unwinds from here and skips the lines below, leaving m_running true.
    thread->runBody();
    MutexGuard guard(thread->m_mutex);
    thread->m_running = false;
    ThreadMap::instance().erase(getCurrentThreadId());
}

void Thread::runBody()
{
    try {
        beforeRun();
        run();
        afterRun();
    } catch (const std::exception& e) {
        ASSERT_FATAL("%s", e.what());
    } catch (...) {
        // The unwinding of a cancelled thread is no C++ exception (there is no exception object to
        // bind, so it is not caught by reference); it must go on.
        if (!std::current_exception()) {
            throw;
        }
        ASSERT_FATAL("%s", kUnknownException);
    }
}

void Thread::join()
{
    MutexGuard guard(m_mutex);
    if (!m_started) {
        return;
    }
    const ThreadId id = m_threadId;
    // runThread needs m_mutex to finish, so joining with it held would deadlock.
    guard.unlock();
    posix::joinThread(id);
    guard.relock();
    m_threadId = 0;
    m_started = false;
    const bool running = m_running;
    guard.unlock();
    // A body that ended normally has cleared m_running in runThread; still true here means that it
    // was left another way, for example by cancellation.
    if (running) {
        throw errors::FatalError(kStillRunning);
    }
}

void Thread::halt()
{
    MutexGuard guard(m_mutex);
    // Also covers a body that has ended but is not joined: m_started stays true there, so join()
    // still has work to do.
    if (!(m_running && m_started)) {
        return;
    }
    const ThreadId id = m_threadId;
    guard.unlock();
    posix::haltThread(true, id);
    ThreadMap::instance().erase(id);
    guard.relock();
    m_started = false;
    m_running = false;
}

void Thread::setName(const std::string& name)
{
    MutexGuard guard(m_mutex);
    m_name = name;
    if (m_started) {
        posix::setThreadName(m_threadId, m_name);
        ThreadMap::instance().rename(m_threadId, this, m_name);
    }
}

void Thread::applyKernelName()
{
    // Under the mutex, so that a rename by another thread comes either before (and is the name
    // set here) or after (and sets its own name last).
    MutexGuard guard(m_mutex);
    // The lock also makes a new thread calling this wait until startInternal has stored
    // m_threadId.
    posix::setThreadName(m_threadId, m_name);
}

std::string Thread::getName() const
{
    MutexGuard guard(m_mutex);
    return m_name;
}

void Thread::applySettings(const std::string& mode)
{
    MutexGuard guard(m_mutex);
    if (!(m_running && m_started)) {
        return;
    }
    const config::ConfigManager& cfg = settings();
    std::int32_t priority = -1;
    std::string partition;
    std::int32_t policyIndex = config::ConfigManager::kSchedUnset;
    cfg.getPriority(m_name, mode, priority);
    cfg.getPartition(m_name, mode, partition);
    cfg.getSchedPolicy(m_name, mode, policyIndex);
    posix::setPriorityIfGiven(m_threadId, m_kernelThreadId, priority, partition, posix::policyFromIndex(policyIndex));
}

std::uint32_t Thread::getAffinity() const
{
    return posix::getAffinity(getThreadId());
}

Thread::ThreadId Thread::getThreadId() const
{
    MutexGuard guard(m_mutex);
    return m_threadId;
}

pid_t Thread::getKernelThreadId() const
{
    MutexGuard guard(m_mutex);
    return m_kernelThreadId;
}

bool Thread::isRunning() const
{
    MutexGuard guard(m_mutex);
    return m_running;
}

void Thread::setKernelThreadId(pid_t id)
{
    MutexGuard guard(m_mutex);
    m_kernelThreadId = id;
}

void Thread::registerInterruptible(props::Interruptible& obj)
{
    MutexGuard guard(m_mutex);
    if (m_interruptible != nullptr) {
        throw errors::IllegalStateException(kAlreadyRegistered);
    }
    // Stored before a pending interrupt is delivered, because the interrupt clears the
    // registration: after an early interrupt the slot is empty again on return, while the wait
    // remembers that it was interrupted.
    m_interruptible = &obj;
    if (m_interruptPending) {
        m_interruptPending = false;
        obj.interrupt();
    }
}

void Thread::unregisterInterruptible()
{
    MutexGuard guard(m_mutex);
    m_interruptible = nullptr;
}

void Thread::unregisterInterruptible(const props::Interruptible& obj)
{
    MutexGuard guard(m_mutex);
    // A registration made since by another wait stays in place.
    if (m_interruptible == &obj) {
        m_interruptible = nullptr;
    }
}

void Thread::interrupt()
{
    MutexGuard guard(m_mutex);
    if (m_interruptible != nullptr) {
        // Called with m_mutex held, so the wait cannot unregister, and be destroyed, in between;
        // the mutex is recursive, so the callback may unregister here on the same thread.
        m_interruptible->interrupt();
    } else {
        // A flag, not a count: two interrupts before a registration end one wait.
        m_interruptPending = true;
    }
}

void Thread::sleep(std::uint32_t ms)
{
    posix::sleepMs(ms);
}

void Thread::sleepNs(std::uint32_t ns)
{
    posix::sleepNs(ns);
}

Thread::ThreadId Thread::getCurrentThreadId()
{
    return posix::getCurrentThreadId();
}

Thread* Thread::getCurrentThread()
{
    const pthread_key_t key = posix::getCurrentThreadKey();
    Thread* current = nullptr;
    posix::getSpecific(key, current);
    if (current != nullptr) {
        return current;
    }
    const ThreadId id = getCurrentThreadId();
    current = new Thread(id);
    current->m_adopted = true;
    current->m_kernelThreadId = posix::getKernelThreadId();
    posix::setSpecific(key, current);
    posix::setSpecific(posix::getAdoptedThreadKey(), current);
    ThreadMap::instance().insert(id, current);
    return current;
}

Thread* Thread::getThreadById(ThreadId id)
{
    ThreadMap& map = ThreadMap::instance();
    // Held across the search and the insert, so that two callers asking for the same unknown id
    // get one object.
    MutexGuard guard(map.mutex());
    Thread* thread = map.find(id);
    if (thread == nullptr) {
        thread = new Thread(id);
        thread->m_adopted = true;
        map.insert(id, thread);
    }
    return thread;
}

void Thread::releaseAdopted(Thread* thread)
{
    if (thread == nullptr) {
        return;
    }
    // Uses the calling thread's id, so this belongs on the adopted thread itself. There the
    // destructor finds its own id and neither halts nor detaches.
    ThreadMap::instance().eraseIf(getCurrentThreadId(), thread);
    delete thread;
}

void Thread::dumpThreadMap(std::ostream& out)
{
    ThreadMap::instance().dump(out);
}

std::ostream& operator<<(std::ostream& out, const Thread& thread)
{
    return out << "Thread: thread_id = " << thread.getThreadId() << ", name=" << thread.getName() << "\n";
}

}  // namespace zel::common::system
