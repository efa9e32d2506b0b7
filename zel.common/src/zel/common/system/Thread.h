// The library's named thread: started once with per-thread settings, listed in the ThreadMap while it runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "zel/common/props/Uncopyable.h"
#include "zel/common/system/Mutex.h"
#include "zel/common/system/Runnable.h"
#include "zel/common/system/posix/POSIXThread.h"

namespace zel::common::props {
class Interruptible;
}

namespace zel::common::system {

class Thread : public Runnable, private props::Uncopyable {
public:
    using ThreadId = posix::ThreadId;

    /// Stack size of start().
    static constexpr std::uint32_t kDefaultStackSize = 0x10000;

    explicit Thread(const std::string& name, Runnable* runnable = nullptr);
    /// Describes a thread the library did not start (adopting form).
    explicit Thread(ThreadId id);
    /// Halts the thread when it still runs (with a warning), unless called from the thread itself.
    ~Thread() override;

    /// Runs the runnable given at construction, if any.
    void run() override;
    virtual void beforeRun() {}
    virtual void afterRun() {}
    /// Asks the thread's loop to end; a derived thread overrides it.
    virtual void requestStop() {}

    /// startWithStack(kDefaultStackSize).
    ThreadId start();
    /// Starts with the settings of this thread's name; a second start of one object is fatal.
    ThreadId startWithStack(std::uint32_t stackSize);
    /// As startWithStack, with a mode that refines the priority, partition and policy keys.
    ThreadId startWithMode(const std::string& mode, std::uint32_t stackSize);
    /// Waits for the end of the thread; throws FatalError "!m_running" when it still counts as running.
    void join();
    /// Cancels a running thread without waiting for it.
    void halt();

    void setName(const std::string& name);
    std::string getName() const;
    /// Re-applies the configured priority and policy for mode to the running thread.
    void applySettings(const std::string& mode);
    /// CPUs 0-31 the thread may run on.
    std::uint32_t getAffinity() const;
    ThreadId getThreadId() const;
    pid_t getKernelThreadId() const;
    bool isRunning() const;

    /// Registers the calling thread's interruptible wait; throws IllegalStateException when one is
    /// registered. An interrupt that arrived while none was registered is delivered at once.
    void registerInterruptible(props::Interruptible& obj);
    /// Clears the registration.
    void unregisterInterruptible();
    /// Clears the registration only while it is obj.
    void unregisterInterruptible(const props::Interruptible& obj);
    /// Interrupts the registered wait, or remembers the interrupt for the next registration.
    void interrupt();

    static void sleep(std::uint32_t ms);
    static void sleepNs(std::uint32_t ns);
    static ThreadId getCurrentThreadId();
    /// The calling thread's object; a thread not started by the library is adopted on first use.
    static Thread* getCurrentThread();
    /// The object of id; an unknown id is adopted.
    static Thread* getThreadById(ThreadId id);
    static void dumpThreadMap(std::ostream& out);

    /// For the POSIX layer: gives the new thread its kernel name; waits until the start is complete.
    void applyKernelName();
    /// For the POSIX layer: stores the started thread's kernel id.
    void setKernelThreadId(pid_t id);
    /// For the POSIX layer: frees an adopted object at the end of its thread.
    static void releaseAdopted(Thread* thread);

private:
    ThreadId startWithSettings(const std::string& mode, bool withMode, std::uint32_t stackSize);
    ThreadId startInternal(std::int32_t priority, std::uint32_t stackSize, const std::string& partition,
                           std::int32_t policy, std::uint32_t affinity);
    static void runThread(Thread* thread);
    void runBody();

    ThreadId m_threadId = 0;
    bool m_started = false;
    std::string m_name;
    Runnable* m_runnable = nullptr;
    bool m_running = false;
    bool m_executed = false;
    mutable Mutex m_mutex;
    props::Interruptible* m_interruptible = nullptr;
    bool m_interruptPending = false;
    pid_t m_kernelThreadId = 0;
    bool m_adopted = false;
};

/// "Thread: thread_id = <id>, name=<name>\n".
std::ostream& operator<<(std::ostream& out, const Thread& thread);

}  // namespace zel::common::system
