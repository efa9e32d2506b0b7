// The POSIX layer of Thread: creation with the start handshake, scheduling, affinity, names, sleeps, keys.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zel::common::system {
class Thread;
}

namespace zel::common::system::posix {

using ThreadId = std::uint64_t;
/// The function every started thread runs with its Thread.
using ThreadEntry = void (*)(Thread*);
/// Signature of pthread_create; replaceable for tests of the start path.
using ThreadCreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

/// Stack sizes below this get it added on top.
constexpr std::uint32_t kStackReserve = 0x20000;
/// Creation attempts after which an EAGAIN failure is fatal; the first five print their number.
constexpr unsigned kMaxStartAttempts = 10;

/// The stack size a thread is created with: requested, plus kStackReserve when below it.
std::size_t effectiveStackSize(std::uint32_t requested);

/// Creates the thread that runs entry(thread) with the given stack size (plus kStackReserve when
/// below it), waits until it has published its kernel thread id, applies priority (unless -1) and
/// affinity (unless 0) and stores the kernel id in the thread. The caller holds the thread's mutex.
/// Failures are fatal.
ThreadId startThread(ThreadEntry entry, Thread* thread, std::int32_t priority, std::uint32_t stackSize,
                     const std::string& partition, std::int32_t policy, std::uint32_t affinity);
/// The creation function startThread uses; nullptr restores pthread_create.
void setThreadCreateFunction(ThreadCreateFunction create) noexcept;

void setPriority(ThreadId id, pid_t kernelId, std::int32_t priority, std::int32_t policy);
void setPriorityIfGiven(ThreadId id, pid_t kernelId, std::int32_t priority, const std::string& partition,
                        std::int32_t policy);
std::int32_t getPriority(ThreadId id, pid_t kernelId);
std::int32_t getSchedPolicy(ThreadId id);
std::uint32_t getStackSize(ThreadId id);
void setAffinity(ThreadId id, std::uint32_t mask);
void setAffinityIfGiven(ThreadId id, std::uint32_t mask);
std::uint32_t getAffinity(ThreadId id);
pid_t getKernelThreadId();
/// Cancels the thread and detaches it, so that its resources go when it ends.
void haltThread(bool idValid, ThreadId id);
void joinThread(ThreadId id);
/// Sleeps on the monotonic clock; a signal does not shorten the sleep.
void sleepMs(std::uint32_t ms);
void sleepNs(std::uint32_t ns);
ThreadId getCurrentThreadId();
std::int32_t getMinPriority(std::int32_t policy);
std::int32_t getMaxPriority(std::int32_t policy);
/// Kernel name: the last 15 characters of name. A failure is printed, not fatal.
void setThreadName(ThreadId id, const std::string& name);
/// The kernel name for name: its last 15 characters.
std::string kernelThreadName(const std::string& name);

/// The key of the current thread's Thread, created once.
pthread_key_t getCurrentThreadKey();
/// The key that owns an adopted Thread: at the end of its thread it is released
/// (Thread::releaseAdopted). Threads the library started never hold a value under it.
pthread_key_t getAdoptedThreadKey();
void createKey(pthread_key_t& key, void (*destructor)(void*) = nullptr);
void deleteKey(pthread_key_t& key);
void getSpecific(pthread_key_t key, Thread*& out);
void setSpecific(pthread_key_t key, Thread* value);

}  // namespace zel::common::system::posix
