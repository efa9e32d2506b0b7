/*
 * Checks the life of a Thread from start to join, halt or destruction, along with its settings,
 * names, map entry, adoption of foreign threads and fatal errors. Most tests give the Thread a
 * Probe, which records from inside the new thread what the system and the library report about it;
 * the test thread compares the records after the join. Where a thread must stay alive or in a
 * known place, semaphores hold it there. Settings, the thread map and the creation function are
 * shared by the process, so tests use their own names and restore what they replace.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "zel/common/config/ConfigManager.h"
#include "zel/common/errors/FatalError.h"
#include "zel/common/errors/test/DeathTestSupport.h"
#include "zel/common/system/Semaphore.h"
#include "zel/common/system/Thread.h"
#include "zel/common/system/ThreadMap.h"
#include "zel/common/system/posix/POSIXThread.h"
#include "zel/common/system/test/ThreadSanitizerBuild.h"

namespace zel::common::system {
namespace {

/// Runs a function on the thread and records what the thread saw of itself.
class Probe : public Runnable {
public:
    explicit Probe(std::function<void()> body = {}) : m_body(std::move(body)) {}
    void run() override
    {
        Thread* self = Thread::getCurrentThread();
        seenId = self->getThreadId();
        pthreadSelf = Thread::getCurrentThreadId();
        kernelId = self->getKernelThreadId();
        // Asked from the system, to compare with the id that the start stored in the Thread.
        actualKernelId = posix::getKernelThreadId();
        // Looked up while the thread runs, because its map entry is gone after the join.
        inMap = ThreadMap::instance().find(pthreadSelf);
        stackSize = posix::getStackSize(pthreadSelf);
        // Room for the 15 characters of a kernel name and its terminator.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        kernelName = name;
        // On Linux the nice value belongs to the single thread, so the kernel thread id selects
        // it.
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(actualKernelId));
        policy = posix::getSchedPolicy(pthreadSelf);
        affinity = posix::getAffinity(pthreadSelf);
        // Comes last, so that the records are complete even when the body blocks until it is
        // cancelled.
        if (m_body) {
            m_body();
        }
    }

    Thread::ThreadId seenId = 0;
    Thread::ThreadId pthreadSelf = 0;
    pid_t kernelId = 0;
    pid_t actualKernelId = 0;
    Thread* inMap = nullptr;
    std::uint32_t stackSize = 0;
    std::string kernelName;
    int nice = 0;
    std::int32_t policy = -1;
    std::uint32_t affinity = 0;

private:
    std::function<void()> m_body;
};

constexpr bool kStacksAsRequested = !test::kThreadSanitizerBuild;  // ThreadSanitizer enlarges thread stacks

// Parses into the shared ConfigManager instance. The callers use different name prefixes, so the
// settings of one test do not match the threads of another.
void useSettings(const std::string& text)
{
    std::istringstream in(text);
    config::ConfigManager::getInstance()->parse(in);
}

TEST(Thread, StartsThroughTheHandshakeWithDefaults)
{
    Probe probe;
    Thread thread("zel.common.ipc.Timer", &probe);
    const Thread::ThreadId id = thread.start();
    EXPECT_EQ(thread.getThreadId(), id);
    thread.join();

    EXPECT_EQ(probe.seenId, id);  // valid inside run
    EXPECT_EQ(probe.pthreadSelf, id);
    EXPECT_EQ(probe.kernelId, probe.actualKernelId);
    EXPECT_EQ(probe.inMap, &thread);
    if (kStacksAsRequested) {
        EXPECT_EQ(probe.stackSize, 0x30000u);
    }
    // The name has 20 characters; the kernel gets the last 15, which cuts off "zel.c".
    EXPECT_EQ(probe.kernelName, "ommon.ipc.Timer");
    EXPECT_EQ(probe.nice, getpriority(PRIO_PROCESS, 0));  // inherited
    EXPECT_EQ(probe.policy, posix::getSchedPolicy(Thread::getCurrentThreadId()));
    EXPECT_EQ(probe.affinity, posix::getAffinity(Thread::getCurrentThreadId()));
    // The join has removed the map entry and reset the id, so the old id finds nothing.
    EXPECT_EQ(ThreadMap::instance().find(id), nullptr);
    EXPECT_EQ(thread.getThreadId(), 0u);
    EXPECT_FALSE(thread.isRunning());
}

TEST(Thread, ShortNamesAreKeptWhole)
{
    EXPECT_EQ(posix::kernelThreadName("Worker"), "Worker");
    EXPECT_EQ(posix::kernelThreadName("exactly15chars!"), "exactly15chars!");
    // One character above the limit, so the first one is dropped.
    EXPECT_EQ(posix::kernelThreadName("sixteen-chars-ab"), "ixteen-chars-ab");
}

struct StackCase {
    std::uint32_t requested;
    std::size_t expected;
};

TEST(Thread, SmallStacksGetTheReserveAdded)
{
    // The step lies at 0x20000: 0x1FFFF is below it and grows to 0x3FFFF, while 0x20000 itself
    // stays as it is. A slightly larger request can therefore yield a smaller stack.
    const StackCase cases[] = {{0x10000, 0x30000}, {0x1FFFF, 0x3FFFF}, {0x20000, 0x20000}, {0x40000, 0x40000}};
    for (const auto& c : cases) {
        EXPECT_EQ(posix::effectiveStackSize(c.requested), c.expected) << std::hex << c.requested;
    }
    // Sizes from 0x30000 up are what the thread gets (a sanitizer may raise smaller ones).
    Probe probe;
    Thread thread("StackProbe", &probe);
    thread.startWithStack(0x1F000);
    thread.join();
    if (kStacksAsRequested) {
        EXPECT_EQ(probe.stackSize, 0x3F000u);
    }
}

// Builds an affinity mask with one CPU that this process may use, since CPU 0 may be excluded. The
// mask has 32 bits, so higher CPUs are not considered; with none in range the result is 0, which a
// start would take as no affinity given.
std::uint32_t lowestAllowedCpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    pthread_getaffinity_np(pthread_self(), sizeof(set), &set);
    for (int cpu = 0; cpu < 32; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            return std::uint32_t{1} << cpu;
        }
    }
    return 0;
}

// Raising the nice value needs no privilege, so the priority path of SCHED_OTHER can be shown.
TEST(Thread, TakesItsSettingsByName)
{
    const std::uint32_t cpu = lowestAllowedCpu();
    ASSERT_NE(cpu, 0u);
    // The stack size comes through the wildcard, the other two through the exact name. 262144 is
    // 0x40000, above the reserve limit, so it arrives unchanged.
    useSettings("Settings.*.stacksize = 262144\nSettings.Worker.priority = 19\n"
                "Settings.Worker.cpuaffinity = " + std::to_string(cpu) + "\n");
    std::uint32_t affinity = 0;
    // Asks the Thread itself, whereas the affinity field of Probe comes from the POSIX layer.
    Probe probe([&] { affinity = Thread::getCurrentThread()->getAffinity(); });
    Thread thread("Settings.Worker", &probe);
    thread.start();
    thread.join();
    if (kStacksAsRequested) {
        EXPECT_EQ(probe.stackSize, 262144u);
    }
    EXPECT_EQ(probe.nice, 19);
    EXPECT_EQ(affinity, cpu);
}

TEST(Thread, ModeRefinesThePriority)
{
    // Two different values show which key was used: mode "low" has its own entry and gets 18, mode
    // "other" has none and falls back to 17.
    useSettings("Mode.Worker.priority.low = 18\nMode.Worker.priority = 17\n");
    Probe low;
    Thread lowThread("Mode.Worker", &low);
    lowThread.startWithMode("low", 0x10000);
    lowThread.join();
    EXPECT_EQ(low.nice, 18);

    Probe plain;
    Thread plainThread("Mode.Worker", &plain);
    plainThread.startWithMode("other", 0x10000);
    plainThread.join();
    EXPECT_EQ(plain.nice, 17);
}

TEST(Thread, JoinWithoutStartAndSecondJoinReturnAtOnce)
{
    Thread never("Never");
    never.join();
    Probe probe;
    Thread thread("Twice", &probe);
    thread.start();
    thread.join();
    // The first join left nothing to wait for, so this one must return without touching the ended
    // thread.
    thread.join();
}

TEST(Thread, OverridesRunInOrder)
{
    // Runs without a Runnable, by overriding the Thread's own methods. The trace is written by the
    // new thread and read after the join.
    class Ordered : public Thread {
    public:
        Ordered() : Thread("Ordered") {}
        void beforeRun() override { trace += "before,"; }
        void run() override { trace += "run,"; }
        void afterRun() override { trace += "after"; }
        std::string trace;
    };
    Ordered thread;
    thread.start();
    thread.join();
    EXPECT_EQ(thread.trace, "before,run,after");
}

// A rename right after the start races with the new thread naming itself; the rename must win
// every time.
TEST(Thread, SetNameRenamesTheKernelThread)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        Semaphore renamed(0);
        std::string kernelName;
        Probe probe([&] {
            // Holds the body until the rename is done, so the name read next is the final one.
            renamed.wait();
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            kernelName = name;
        });
        Thread thread("First", &probe);
        thread.start();
        thread.setName("zel.common.Renamed.Thread");
        renamed.post();
        thread.join();
        EXPECT_EQ(thread.getName(), "zel.common.Renamed.Thread");
        // Stops at the first lost race, and the message tells which attempt it was.
        ASSERT_EQ(kernelName, ".Renamed.Thread") << "attempt " << attempt;
    }
}

TEST(Thread, ForeignThreadsAreAdoptedOnce)
{
    Thread* first = nullptr;
    Thread* second = nullptr;
    Thread::ThreadId id = 0;
    std::thread foreign([&] {
        first = Thread::getCurrentThread();
        second = Thread::getCurrentThread();
        id = Thread::getCurrentThreadId();
        // Checked on the foreign thread itself, because the adopted Thread exists only as long as
        // that thread does.
        EXPECT_EQ(ThreadMap::instance().find(id), first);
        EXPECT_EQ(first->getKernelThreadId(), posix::getKernelThreadId());
    });
    foreign.join();
    EXPECT_NE(first, nullptr);
    // Only the pointers are compared here; the Thread they point to was released when its thread
    // ended.
    EXPECT_EQ(first, second);
    EXPECT_EQ(ThreadMap::instance().find(id), nullptr);  // released with its thread
}

TEST(Thread, MainThreadIsAdoptedAtStaticInitialisation)
{
    // The map is asked before getCurrentThread, which would adopt the main thread itself and so
    // hide a missing adoption at start-up.
    Thread* main = ThreadMap::instance().find(Thread::getCurrentThreadId());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main, Thread::getCurrentThread());
    EXPECT_EQ(main->getName(), program_invocation_short_name);
    EXPECT_TRUE(main->isRunning());
}

TEST(Thread, DumpListsTheMap)
{
    std::ostringstream out;
    Thread::dumpThreadMap(out);
    // A search backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(out.str().rfind("== ThreadMap == \nthread 0 id = ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find(std::string(" name = ") + program_invocation_short_name + "\n"), std::string::npos);

    std::ostringstream line;
    // Not started, so it prints the id 0.
    Thread named("Printed");
    line << named;
    EXPECT_EQ(line.str(), "Thread: thread_id = 0, name=Printed\n");
}

TEST(Thread, DumpShowsTheCurrentName)
{
    Semaphore renamed(0);
    // Keeps the thread alive, and so in the map, until the dump has been taken.
    Probe probe([&] { renamed.wait(); });
    Thread thread("BeforeRename", &probe);
    thread.start();
    thread.setName("AfterRename");
    std::ostringstream out;
    Thread::dumpThreadMap(out);
    renamed.post();
    thread.join();
    EXPECT_NE(out.str().find(" name = AfterRename\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("BeforeRename"), std::string::npos) << out.str();
}

// The dump must not read Thread objects that end and are freed while it prints.
TEST(Thread, DumpWhileThreadsComeAndGo)
{
    std::atomic<bool> stop{false};
    std::atomic<int> dumps{0};
    std::thread dumper([&] {
        while (!stop) {
            std::ostringstream out;
            Thread::dumpThreadMap(out);
            ++dumps;
        }
    });
    for (int i = 0; i < 200; ++i) {
        Probe probe;
        // Created and freed in every round, so that dumps running meanwhile meet objects that are
        // about to vanish. It is declared after the probe and is therefore destroyed before it.
        auto thread = std::make_unique<Thread>("Transient", &probe);
        thread->start();
        thread->join();
    }
    // Without this wait a slow dumper could be stopped before its first dump, and the test would
    // have shown nothing.
    while (dumps.load() == 0) {
        std::this_thread::yield();
    }
    stop = true;
    dumper.join();
}

/// A thread body that blocks in sleeps until it is cancelled, and tells when it got inside and
/// when its frames were unwound.
struct BlockedBody {
    struct SignalOnUnwind {
        Semaphore& done;
        // Cancelling a thread unwinds its C++ frames on glibc, so this destructor runs although
        // the loop below has no exit.
        ~SignalOnUnwind() { done.post(); }
    };
    Semaphore inside{0};
    Semaphore unwound{0};
    // The body uses the semaphores through this, so they are declared first, and the object has to
    // stay in place while the thread runs.
    Probe probe{[this] {
        SignalOnUnwind guard{unwound};
        // Posted when the guard already exists, so a cancellation after this point is sure to be
        // reported.
        inside.post();
        for (;;) {
            // The sleep is where the cancellation takes effect.
            Thread::sleep(1000);
        }
    }};
};

/// Waits (generously) until the kernel thread has ended, that is has unwound all of its frames.
bool kernelThreadEnds(pid_t kernelId)
{
    // Linux keeps this directory entry for as long as the thread exists.
    const std::string task = "/proc/self/task/" + std::to_string(kernelId);
    // 60000 rounds of at least 1 ms allow a minute or more before giving up.
    for (int i = 0; i < 60000; ++i) {
        if (::access(task.c_str(), F_OK) != 0) {
            return true;
        }
        Thread::sleep(1);
    }
    return false;
}

TEST(Thread, HaltCancelsABlockedThread)
{
    BlockedBody body;
    Thread thread("Halted", &body.probe);
    const Thread::ThreadId id = thread.start();
    // Makes sure the thread is inside its body, so that the halt meets a blocked thread and not
    // one still starting.
    body.inside.wait();
    thread.halt();
    // Halt updates the Thread and the map itself; neither check waits for the cancelled thread to
    // end.
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(ThreadMap::instance().find(id), nullptr);
    // This reports the unwinding of the innermost frame only. The outer frames with their handlers
    // follow, which is why the end of the kernel thread is awaited separately.
    EXPECT_TRUE(body.unwound.timedWait(60000));
    // The cancellation passes the thread body's exception handlers quietly.
    EXPECT_TRUE(kernelThreadEnds(body.probe.actualKernelId));
    thread.join();  // nothing left to join
}

TEST(Thread, DestroyingARunningThreadWarnsAndHaltsIt)
{
    BlockedBody body;
    Thread::ThreadId id = 0;
    ::testing::internal::CaptureStdout();
    {
        // Leaves its scope while the thread still sleeps. The body is declared outside, because
        // the cancelled thread goes on using it while it unwinds.
        Thread thread("Abandoned", &body.probe);
        id = thread.start();
        body.inside.wait();
    }
    // The warning carries the thread's name and ends without a newline.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Warning: destroying thread object of running thread('Abandoned')!");
    EXPECT_EQ(ThreadMap::instance().find(id), nullptr);
    EXPECT_TRUE(body.unwound.timedWait(60000));
}

void ignoreSignal(int) {}

// Interrupts a 200 ms sleep about every 5 ms. A sleep that returned on the first signal would fall
// far short of the 200000000 ns, and one that began anew each time would not end while the signals
// last.
TEST(Thread, SleepOutlastsSignals)
{
    struct sigaction action {};
    action.sa_handler = &ignoreSignal;  // no SA_RESTART: the sleep sees EINTR
    sigaction(SIGUSR1, &action, nullptr);

    std::atomic<bool> asleep{false};
    std::atomic<bool> done{false};
    std::int64_t sleptNs = 0;
    std::thread sleeper([&] {
        timespec before{};
        clock_gettime(CLOCK_MONOTONIC, &before);
        asleep = true;
        Thread::sleep(200);
        timespec after{};
        clock_gettime(CLOCK_MONOTONIC, &after);
        sleptNs = (after.tv_sec - before.tv_sec) * 1000000000LL + (after.tv_nsec - before.tv_nsec);
        done = true;
    });
    while (!asleep) {
        std::this_thread::yield();
    }
    while (!done) {
        // The thread is joined after this loop, so its handle stays valid even if it has just
        // finished.
        pthread_kill(sleeper.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sleeper.join();
    EXPECT_GE(sleptNs, 200000000LL);
}

using ThreadDeathTest = deathtest::DeathTest;

TEST_F(ThreadDeathTest, SecondStartIsFatal)
{
    // The first run has ended and been joined, yet a further start must still be refused. The
    // pattern includes the number after the path, so it has to follow changes to the message.
    EXPECT_DEATH(
        {
            deathtest::routeStdoutToStderr();
            Probe probe;
            Thread thread("Once", &probe);
            thread.start();
            thread.join();
            thread.start();
        },
        "In zel.common/src/zel/common/system/Thread:383: Thread may be executed only once!");
}

TEST_F(ThreadDeathTest, ExceptionEscapingTheBodyIsFatal)
{
    EXPECT_DEATH(
        {
            deathtest::routeStdoutToStderr();
            Probe probe([] { throw errors::FatalError("body failed", nullptr, true); });
            Thread thread("Thrower", &probe);
            thread.start();
            thread.join();
        },
        "ASSERT_FATAL.*\n.*body failed");
}

// The number of creations that flakyCreate still refuses; at 0 it passes calls on to
// pthread_create.
std::atomic<int> g_eagainLeft{0};
int flakyCreate(pthread_t* id, const pthread_attr_t* attr, void* (*body)(void*), void* arg)
{
    if (g_eagainLeft > 0) {
        --g_eagainLeft;
        return EAGAIN;
    }
    return pthread_create(id, attr, body, arg);
}

TEST(Thread, StartRetriesEagain)
{
    g_eagainLeft = 3;
    posix::setThreadCreateFunction(&flakyCreate);
    Probe probe;
    Thread thread("Retried", &probe);
    ::testing::internal::CaptureStdout();
    // Attempts 1 to 3 fail and print their number, and the fourth creates the thread without
    // printing.
    thread.start();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Put back before the checks, so that later tests start their threads the normal way.
    posix::setThreadCreateFunction(nullptr);
    thread.join();
    EXPECT_EQ(printed, "pthread_create failed! (1)pthread_create failed! (2)pthread_create failed! (3)");
    EXPECT_NE(probe.seenId, 0u);
}

TEST_F(ThreadDeathTest, StartGivesUpAfterBoundedEagainRetries)
{
    // The 1000 refusals far exceed the 10 attempts allowed. Only the first five print, so "(5)" is
    // followed directly by the error, with errno 11 being EAGAIN on Linux. The replaced function
    // and counter change only in the child process.
    EXPECT_DEATH(
        {
            deathtest::routeStdoutToStderr();
            g_eagainLeft = 1000;
            posix::setThreadCreateFunction(&flakyCreate);
            Thread thread("Starved");
            thread.start();
        },
        "pthread_create failed! \\(5\\)Cannot start thread: errno: 11 - .*\n.*Cannot start thread!");
}

}  // namespace
}  // namespace zel::common::system
