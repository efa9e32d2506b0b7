/*
 * Starts, schedules, names, halts and joins POSIX threads for Thread, and owns the thread-specific
 * keys that lead from a running thread back to its object. startThread passes a heap record to
 * threadMain, waits until the new thread has published its kernel id, then applies priority and
 * affinity; meanwhile the new thread waits in applyKernelName before it runs its entry. Failures
 * of the pthread calls are read from the return code, not from errno, and most of them end in a
 * fatal report. Both keys are created together on the first use of either.
 */
#include "zel/common/system/posix/POSIXThread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "zel/common/errors/AssertFatal.h"
#include "zel/common/system/Semaphore.h"
#include "zel/common/system/Thread.h"
#include "zel/common/system/posix/POSIXSched.h"

namespace zel::common::system::posix {

namespace {
constexpr const char* kSource = "zel.common/src/zel/common/system/posix/POSIXThread";
constexpr errors::FatalSite kSetPrioritySite{kSource, 192};
constexpr errors::FatalSite kSetNiceSite{kSource, 199};
constexpr errors::FatalSite kGetPrioritySite{kSource, 242};
constexpr errors::FatalSite kGetNiceSite{kSource, 254};
constexpr errors::FatalSite kGetPolicySite{kSource, 273};
constexpr errors::FatalSite kGetStackSite{kSource, 304};
constexpr errors::FatalSite kGetAffinitySite{kSource, 341};
constexpr errors::FatalSite kSetAffinitySite{kSource, 359};
constexpr errors::FatalSite kCreateSite{kSource, 463};
constexpr errors::FatalSite kStackSizeSite{kSource, 470};
constexpr errors::FatalSite kHaltSite{kSource, 480};
constexpr errors::FatalSite kJoinSite{kSource, 486};
constexpr errors::FatalSite kSleepSite{kSource, 501};
constexpr errors::FatalSite kNanosleepSite{kSource, 516};
constexpr errors::FatalSite kOnceSite{kSource, 580};
constexpr errors::FatalSite kKeyCreateSite{kSource, 589};
constexpr errors::FatalSite kKeyDeleteSite{kSource, 597};
constexpr errors::FatalSite kSetSpecificSite{kSource, 610};

const char* const kCannotStart = "Cannot start thread!";
const char* const kStartErrorFormat = "Cannot start thread: errno: %d - %s";
const char* const kCreateRetryFormat = "pthread_create failed! (%u)";
constexpr unsigned kNumberedAttempts = 5;
const char* const kSetNameFailedFormat = "pthread_setname_np(name='%s') failed with return code %i: %s\n";

// Linux allows 16 bytes for a thread name including the terminating null.
constexpr std::size_t kKernelNameLength = 15;
constexpr long kNanosPerSecond = 1000000000L;

/// Written by the starter for each start; the new thread publishes its kernel id into it and
/// frees it once it has passed the thread's mutex.
struct ThreadStartRecord {
    ThreadStartRecord(ThreadEntry e, Thread* t) : entry(e), thread(t) {}
    ThreadEntry entry;
    Thread* thread;
    Semaphore started{0};
    pid_t kernelThreadId = 0;
};

// Atomic because setThreadCreateFunction may replace it while another thread is starting one.
std::atomic<ThreadCreateFunction> g_create{&pthread_create};

pthread_t toPthread(ThreadId id)
{
    return static_cast<pthread_t>(id);
}

void* threadMain(void* arg)
{
    // Owned from here on, also when the thread is cancelled and unwinds.
    std::unique_ptr<ThreadStartRecord> record(static_cast<ThreadStartRecord*>(arg));
    Thread* thread = record->thread;
    // Only the new thread can ask for its own kernel id. It must be stored before the post, which
    // is the starter's signal to read it.
    record->kernelThreadId = getKernelThreadId();
    record->started.post();
    // This wait also keeps the record alive while the starter still uses the semaphore and reads
    // the id; without it, a short entry could return and free the record too early.
    thread->applyKernelName();  // waits for the starter to release the thread's mutex
    record->entry(thread);
    return nullptr;
}

/// Restarts a relative monotonic sleep with the remaining time after each signal.
void sleepFor(timespec request, const errors::FatalSite& site, const char* format)
{
    timespec remaining{};
    int rc;
    // For a relative sleep cut short by a signal, the call stores the unslept time. Of 500 ms
    // interrupted after 200 ms, the next round sleeps 300 ms, so signals do not stretch the sleep
    // by whole restarts.
    while ((rc = clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &remaining)) == EINTR) {
        request = remaining;
    }
    if (rc != 0) {
        ASSERT_FATAL_AT(site, format, std::strerror(rc));
    }
}

pthread_key_t g_currentThreadKey;
pthread_key_t g_adoptedThreadKey;
pthread_once_t g_keyOnce = PTHREAD_ONCE_INIT;

void releaseAdoptedAtExit(void* value)
{
    Thread::releaseAdopted(static_cast<Thread*>(value));
}

void createThreadKeys()
{
    // The first key has no destructor, so the end of a thread leaves the object stored there
    // alone; only objects stored under the adopted key are released at thread exit.
    createKey(g_currentThreadKey);
    createKey(g_adoptedThreadKey, &releaseAdoptedAtExit);
}

void onceThreadKeys()
{
    // Threads that arrive while the keys are being created wait here, so neither getter can return
    // a key that is not yet set.
    const int rc = pthread_once(&g_keyOnce, &createThreadKeys);
    if (rc != 0) {
        ASSERT_FATAL_AT(kOnceSite, "pthread_once failed: %s\n", std::strerror(rc));
    }
}
}  // namespace

void setThreadCreateFunction(ThreadCreateFunction create) noexcept
{
    // Null restores pthread_create, so g_create can always be called.
    g_create.store(create != nullptr ? create : &pthread_create);
}

std::size_t effectiveStackSize(std::uint32_t requested)
{
    // Only requests below the reserve are raised: 0 gives kStackReserve itself, while a request
    // equal to the reserve passes unchanged.
    return requested < kStackReserve ? std::size_t{requested} + kStackReserve : requested;
}

// The caller is expected to hold the thread's mutex. That holds the new thread back in
// applyKernelName until its scheduling and kernel id are set, so the entry does not run with
// half-applied settings.
ThreadId startThread(ThreadEntry entry, Thread* thread, std::int32_t priority, std::uint32_t stackSize,
                     const std::string& /*partition*/, std::int32_t policy, std::uint32_t affinity)
{
    auto record = std::make_unique<ThreadStartRecord>(entry, thread);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, effectiveStackSize(stackSize));
    if (rc != 0) {
        record.reset();
        std::printf(kStartErrorFormat, rc, std::strerror(rc));
        ASSERT_FATAL_AT(kStackSizeSite, "%s", kCannotStart);
    }

    pthread_t id{};
    // Only EAGAIN, a shortage of resources, is retried; success or another error leaves the loop
    // at once. The pauses grow with the attempt, 1 ms after the first and 2 ms after the second,
    // and messages stop after the fifth while the attempts may go on.
    for (unsigned attempt = 1;; ++attempt) {
        rc = g_create.load()(&id, &attr, &threadMain, record.get());
        if (rc != EAGAIN || attempt == kMaxStartAttempts) {
            break;
        }
        if (attempt <= kNumberedAttempts) {
            std::printf(kCreateRetryFormat, attempt);
        }
        sleepMs(attempt);  // give the system a moment to free what it lacks
    }
    if (rc != 0) {
        record.reset();
        std::printf(kStartErrorFormat, rc, std::strerror(rc));
        ASSERT_FATAL_AT(kCreateSite, "%s", kCannotStart);
    }
    ThreadStartRecord* started = record.release();  // the new thread frees it

    // The kernel id is needed below, since setpriority takes that id and not a pthread_t.
    started->started.wait();
    const pid_t kernelId = started->kernelThreadId;
    const ThreadId threadId = static_cast<ThreadId>(id);
    // -1 stands for no priority given, so a nice value of -1 cannot be requested this way.
    if (priority != -1) {
        setPriority(threadId, kernelId, priority, policy);
    }
    // 0 stands for no affinity given; passed on, it would make an empty CPU set, which the kernel
    // refuses.
    if (affinity != 0) {
        setAffinity(threadId, affinity);
    }
    thread->setKernelThreadId(kernelId);
    pthread_attr_destroy(&attr);
    return threadId;
}

// The meaning of priority depends on the policy. Under the real-time policies it is the static
// priority, where higher is more urgent; under SCHED_OTHER it is a nice value, where lower is more
// urgent.
void setPriority(ThreadId id, pid_t kernelId, std::int32_t priority, std::int32_t policy)
{
    sched_param param{};
    if (policy != SCHED_OTHER) {
        param.sched_priority = priority;
        const int rc = pthread_setschedparam(toPthread(id), policy, &param);
        if (rc != 0) {
            ASSERT_FATAL_AT(kSetPrioritySite, "Cannot modify thread priority, new prio = %i: %s\n", priority,
                            std::strerror(rc));
        }
        return;
    }
    // SCHED_OTHER accepts only static priority 0, so param stays zeroed and the nice value is set
    // separately.
    pthread_setschedparam(toPthread(id), SCHED_OTHER, &param);
    // On Linux a kernel thread id given here changes that one thread, not the whole process.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(kernelId), priority) != 0) {
        // Saved at once, because later library calls may overwrite errno.
        const int error = errno;
        ASSERT_FATAL_AT(kSetNiceSite, "Cannot modify thread priority, priority = %i, prettyThreadId = %u: %s \n",
                        priority, static_cast<unsigned>(kernelId), std::strerror(error));
    }
}

void setPriorityIfGiven(ThreadId id, pid_t kernelId, std::int32_t priority, const std::string& /*partition*/,
                        std::int32_t policy)
{
    if (priority != -1) {
        setPriority(id, kernelId, priority, policy);
    }
}

std::int32_t getPriority(ThreadId id, pid_t kernelId)
{
    int policy = 0;
    sched_param param{};
    const int rc = pthread_getschedparam(toPthread(id), &policy, &param);
    if (rc != 0) {
        ASSERT_FATAL_AT(kGetPrioritySite, "Cannot access thread priority: %s\n", std::strerror(rc));
    }
    if (policy != SCHED_OTHER) {
        return param.sched_priority;
    }
    // -1 is also a valid nice value, so errno is cleared first and tells a real -1 from a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(kernelId));
    if (nice == -1 && errno != 0) {
        const int error = errno;
        ASSERT_FATAL_AT(kGetNiceSite, "Cannot access thread priority (getpriority failed): %s\n",
                        std::strerror(error));
    }
    return nice;
}

std::int32_t getSchedPolicy(ThreadId id)
{
    int policy = 0;
    sched_param param{};
    const int rc = pthread_getschedparam(toPthread(id), &policy, &param);
    if (rc != 0) {
        ASSERT_FATAL_AT(kGetPolicySite, "Cannot access thread scheduling parameters: %s\n", std::strerror(rc));
    }
    return policy;
}

std::uint32_t getStackSize(ThreadId id)
{
    pthread_attr_t attr;
    int rc = pthread_getattr_np(toPthread(id), &attr);
    void* address = nullptr;
    std::size_t size = 0;
    // The attributes exist only if pthread_getattr_np succeeded; they are then destroyed whether
    // or not the stack query works.
    if (rc == 0) {
        rc = pthread_attr_getstack(&attr, &address, &size);
        pthread_attr_destroy(&attr);
    }
    if (rc != 0) {
        ASSERT_FATAL_AT(kGetStackSite, "pthread_attr_getstack failed: %s\n", std::strerror(rc));
    }
    return static_cast<std::uint32_t>(size);
}

void setAffinity(ThreadId id, std::uint32_t mask)
{
    cpu_set_t set;
    maskToCpuSet(mask, set);
    const int rc = pthread_setaffinity_np(toPthread(id), sizeof(set), &set);
    if (rc != 0) {
        ASSERT_FATAL_AT(kSetAffinitySite, "pthread_setaffinity_np failed: %s\n", std::strerror(rc));
    }
}

void setAffinityIfGiven(ThreadId id, std::uint32_t mask)
{
    if (mask != 0) {
        setAffinity(id, mask);
    }
}

std::uint32_t getAffinity(ThreadId id)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int rc = pthread_getaffinity_np(toPthread(id), sizeof(set), &set);
    if (rc != 0) {
        ASSERT_FATAL_AT(kGetAffinitySite, "pthread_getaffinity_np failed: %s\n", std::strerror(rc));
    }
    std::uint32_t mask = 0;
    // Reverses maskToCpuSet: CPUs 0 and 2 give 5. CPUs from 32 up have no bit and are left out.
    for (int cpu = 0; cpu < 32; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            mask |= std::uint32_t{1} << cpu;
        }
    }
    return mask;
}

pid_t getKernelThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

void haltThread(bool idValid, ThreadId id)
{
    // An invalid id becomes ESRCH, so it reaches the same fatal report and pthread_cancel is not
    // called with it.
    const int rc = idValid ? pthread_cancel(toPthread(id)) : ESRCH;
    if (rc != 0) {
        ASSERT_FATAL_AT(kHaltSite, "Cannot halt thread, either thread id is not valid or: %s\n", std::strerror(rc));
    }
    // Cancelling only asks the thread to end; detaching lets the system free its resources when it
    // does. joinThread must not be called for this id afterwards.
    pthread_detach(toPthread(id));  // nobody joins a halted thread
}

void joinThread(ThreadId id)
{
    const int rc = pthread_join(toPthread(id), nullptr);
    if (rc != 0) {
        ASSERT_FATAL_AT(kJoinSite, "Cannot join thread: %s\n", std::strerror(rc));
    }
}

void sleepMs(std::uint32_t ms)
{
    // 1500 ms become 1 s and 500000000 ns, because the nanosecond field must stay below one
    // second.
    sleepFor(timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L}, kSleepSite,
             "Sleep failed: %s\n");
}

void sleepNs(std::uint32_t ns)
{
    sleepFor(timespec{static_cast<time_t>(ns / kNanosPerSecond), static_cast<long>(ns % kNanosPerSecond)},
             kNanosleepSite, "Nanosleep failed: %s\n");
}

ThreadId getCurrentThreadId()
{
    return static_cast<ThreadId>(pthread_self());
}

std::int32_t getMinPriority(std::int32_t policy)
{
    // For a policy the system does not know, the result is -1, passed on unchecked.
    return sched_get_priority_min(policy);
}

std::int32_t getMaxPriority(std::int32_t policy)
{
    return sched_get_priority_max(policy);
}

std::string kernelThreadName(const std::string& name)
{
    // Keeps the end of a long name, where numbered threads differ: "NetworkReceiverThread" becomes
    // "kReceiverThread".
    return name.size() <= kKernelNameLength ? name : name.substr(name.size() - kKernelNameLength);
}

void setThreadName(ThreadId id, const std::string& name)
{
    const int rc = pthread_setname_np(toPthread(id), kernelThreadName(name).c_str());
    // A missing name does not hinder the thread, so a failure is only printed.
    if (rc != 0) {
        std::printf(kSetNameFailedFormat, name.c_str(), rc, std::strerror(rc));
    }
}

pthread_key_t getCurrentThreadKey()
{
    onceThreadKeys();
    return g_currentThreadKey;
}

pthread_key_t getAdoptedThreadKey()
{
    onceThreadKeys();
    return g_adoptedThreadKey;
}

void createKey(pthread_key_t& key, void (*destructor)(void*))
{
    // The system calls the destructor at thread exit, and only for a value that is not null; a
    // null destructor means no cleanup.
    const int rc = pthread_key_create(&key, destructor);
    if (rc != 0) {
        ASSERT_FATAL_AT(kKeyCreateSite, "pthread_key_create failed: %s\n", std::strerror(rc));
    }
}

void deleteKey(pthread_key_t& key)
{
    const int rc = pthread_key_delete(key);
    if (rc != 0) {
        ASSERT_FATAL_AT(kKeyDeleteSite, "pthread_key_delete failed: %s\n", std::strerror(rc));
    }
}

void getSpecific(pthread_key_t key, Thread*& out)
{
    // Gives null when the calling thread has stored nothing under the key.
    out = static_cast<Thread*>(pthread_getspecific(key));
}

void setSpecific(pthread_key_t key, Thread* value)
{
    // The value belongs to the calling thread alone, so this must run on the thread that value
    // describes.
    const int rc = pthread_setspecific(key, value);
    if (rc != 0) {
        ASSERT_FATAL_AT(kSetSpecificSite, "pthread_setspecific failed: %s\n", std::strerror(rc));
    }
}

}  // namespace zel::common::system::posix
