/*
 * Exercises the thread class and the port layer below it with real threads: start, stop request,
 * join, restart, destruction and the registry of thread ids. A probe body records what it finds
 * inside its thread and, if told to loop, runs until its owner is asked to stop. The tests set the
 * body's plain fields before start() and read its results after a join or once an atomic counter
 * or flag has changed. Each join or destruction releases the thread's entry in the registry, after
 * which its id may be given to another thread.
 */
#include "veskcore/positioning/Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Waiting.h"
#include "veskcore/positioning/FrameworkErrorInfo.h"

namespace veskcore {
namespace {

using testing::eventually;

/// The thread's stack holds at least what was asked for (the C library may hand out a larger
/// stack that it kept from an ended thread, and ThreadSanitizer adds room of its own).
void expectStack(std::size_t got, std::size_t requested)
{
    EXPECT_GE(got, requested);
}

/// A body that records what it sees of its thread, then loops until its thread is asked to stop.
class ProbeBody : public Runnable {
public:
    void run() override
    {
        pthread_attr_t attr;
        // If the attributes cannot be read, stackSize stays 0 and the stack check fails instead of
        // passing by accident.
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stackSize);
            pthread_attr_destroy(&attr);
        }
        // Linux limits a thread name to 15 characters and the closing NUL.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        kernelName = name;
        // Read before anything is reported, so it tells whether start-up had registered an error
        // object for this thread already. The report below passes no error of its own and has to
        // land in that registered object.
        hadGlobalError = Error::hasGlobalError();
        Error::report(nullptr, new FrameworkErrorInfo(21, 0, nullptr, 238));
        Error* threadError = Error::getGlobalError();
        reportedCode = threadError != nullptr ? threadError->getCode() : -1;
        // Counted after the fields above are written, so a test that has seen the new count can
        // rely on them.
        ++runs;
        while (loop && !owner->isStopRequested()) {
            Thread::sleep(1, nullptr);
        }
        // The last step of the body, so a true value means that the loop was left and not just
        // that a stop was requested.
        ended = true;
    }

    Thread* owner = nullptr;
    bool loop = false;
    std::size_t stackSize = 0;
    std::string kernelName;
    bool hadGlobalError = false;
    Sint32 reportedCode = 0;
    std::atomic<int> runs{0};
    std::atomic<bool> ended{false};
};

class ThreadTest : public ::testing::Test {
protected:
    // Declared before the thread: members are destroyed in reverse order, so the thread is stopped
    // and joined while the body it runs still exists.
    ProbeBody body;
    Thread thread{L"fwTest", &body};
    void SetUp() override { body.owner = &thread; }
};

TEST_F(ThreadTest, JoiningANeverStartedThreadIsTrue)
{
    Error error;
    EXPECT_TRUE(thread.join(5000, &error));
    EXPECT_TRUE(error.isOk());
    EXPECT_FALSE(thread.hasStarted());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.getHandle(), 0u);
}

TEST_F(ThreadTest, BodyRunsWithNameStackAndRegisteredError)
{
    Error error;
    thread.start(&error);
    EXPECT_TRUE(thread.join(5000, &error));
    EXPECT_TRUE(error.isOk());
    EXPECT_TRUE(thread.hasStarted());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(body.runs, 1);
    expectStack(body.stackSize, Thread::kDefaultStackSize);
    EXPECT_EQ(body.kernelName, "fwTest");
    EXPECT_TRUE(body.hadGlobalError);
    EXPECT_EQ(body.reportedCode, 21);
    // The joined thread's entry is released; a second join finds none.
    EXPECT_FALSE(ThreadPort::isRegistered(thread.getHandle()));
    EXPECT_TRUE(thread.join(5000, &error));
}

TEST_F(ThreadTest, OperatingSystemPriorityStartsWithTheDefaultStack)
{
    // The two priorities exclude each other. Setting the operating system's leaves the ordinary
    // one at 0, and setting the ordinary one further down puts the operating system's back to 0.
    thread.setOSPriority(5, nullptr);
    thread.start(nullptr);
    thread.join(5000, nullptr);
    // 0x80000 is 512 KiB; the second start asks for 1 MiB explicitly.
    expectStack(body.stackSize, 0x80000);
    EXPECT_EQ(thread.getPriority(), 0);
    EXPECT_EQ(thread.getOSPriority(), 5);

    thread.setPriority(3, nullptr);
    thread.startWithPriority(thread.getPriority(), 0x100000, nullptr);
    thread.join(5000, nullptr);
    expectStack(body.stackSize, 0x100000);
    EXPECT_EQ(thread.getPriority(), 3);
    EXPECT_EQ(thread.getOSPriority(), 0);
}

TEST_F(ThreadTest, NameIsRefusedWhileRunningOrEmpty)
{
    EXPECT_FALSE(thread.setName(L""));
    EXPECT_EQ(thread.getName(), L"fwTest");
    body.loop = true;
    thread.start(nullptr);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_FALSE(thread.setName(L"other"));
    EXPECT_EQ(thread.getName(), L"fwTest");
    // The looping body ends only on this request, so it must come before the join. Once joined,
    // the thread accepts a new name again.
    thread.requestStop();
    thread.join(5000, nullptr);
    EXPECT_TRUE(thread.setName(L"other"));
    EXPECT_EQ(thread.getName(), L"other");
}

TEST_F(ThreadTest, JoinedThreadStartsAgainWithTheStopRequestCleared)
{
    body.loop = true;
    thread.start(nullptr);
    thread.start(nullptr);  // a running thread is not started twice
    thread.requestStop();
    EXPECT_TRUE(thread.isStopRequested());
    thread.join(5000, nullptr);
    EXPECT_EQ(body.runs, 1);

    thread.start(nullptr);
    // start() itself clears the request; otherwise the body would leave its loop at once in the
    // second run.
    EXPECT_FALSE(thread.isStopRequested());
    // Waits for the body to have begun, so the check that it is running looks at the second run.
    ASSERT_TRUE(eventually([&] { return body.runs == 2; }));
    EXPECT_TRUE(thread.isRunning());
    thread.requestStop();
    thread.join(5000, nullptr);
    EXPECT_FALSE(thread.isRunning());
}

TEST(ThreadLifetimeTest, DestroyingARunningThreadStopsAndJoinsIt)
{
    ProbeBody body;
    auto thread = std::make_unique<Thread>(L"fwDestroy", &body);
    body.owner = thread.get();
    body.loop = true;
    thread->start(nullptr);
    ASSERT_TRUE(eventually([&] { return body.runs == 1; }));
    // Kept aside because the thread object is gone when the registry is asked.
    const NativeThreadId handle = thread->getHandle();
    thread.reset();
    // Only true if the destructor waited for the body to finish; merely letting the thread go
    // would leave it false.
    EXPECT_TRUE(body.ended);
    EXPECT_FALSE(ThreadPort::isRegistered(handle));
}

TEST(ThreadLifetimeTest, DestroyingAnEndedUnjoinedThreadReleasesIt)
{
    ProbeBody body;
    auto thread = std::make_unique<Thread>(L"fwEnded", &body);
    body.owner = thread.get();
    thread->start(nullptr);
    ASSERT_TRUE(eventually([&] { return body.ended.load(); }));
    const NativeThreadId handle = thread->getHandle();
    // A thread that has ended keeps its entry until someone joins it, here the destructor.
    EXPECT_TRUE(ThreadPort::isRegistered(handle));
    thread.reset();
    EXPECT_FALSE(ThreadPort::isRegistered(handle));
}

/// A port thread that runs until released.
class HeldPortThread {
public:
    HeldPortThread()
        : id(ThreadPort::create(
              [](void* p) {
                  auto* released = static_cast<std::atomic<bool>*>(p);
                  while (!released->load()) {
                      ThreadPort::sleep(1, nullptr);
                  }
              },
              &m_Released, L"fwHeld", 0, Thread::kDefaultStackSize, ThreadPort::PriorityKind::Normal, nullptr))
    {
    }
    ~HeldPortThread()
    {
        // Released before the join, because the thread's loop ends only on this flag.
        release();
        ThreadPort::join(id, 0, nullptr);
    }
    void release() { m_Released = true; }

private:
    // Before the id: the thread reads it from its start.
    std::atomic<bool> m_Released{false};

public:
    const NativeThreadId id;
};

TEST(ThreadLifetimeTest, AJoinedThreadNeverWaitsForALaterThreadWithItsOldId)
{
    ProbeBody body;
    Thread thread(L"fwJoined", &body);
    body.owner = &thread;
    thread.start(nullptr);
    const NativeThreadId oldHandle = thread.getHandle();
    ASSERT_TRUE(thread.join(5000, nullptr));
    // The C library hands the ended thread's id to the next thread with the same stack.
    HeldPortThread later;
    // The case can be tested only when the id really is used again, which is up to the C library.
    if (later.id != oldHandle) {
        GTEST_SKIP() << "the C library gave the later thread a new id";
    }
    std::atomic<bool> joined{false};
    // Joins on a thread of its own, so a join that wrongly waited for the later thread would hold
    // up only this one and not the test.
    std::thread joiner([&] {
        thread.join(5000, nullptr);
        thread.start(nullptr);
        thread.join(5000, nullptr);
        joined = true;
    });
    EXPECT_TRUE(eventually([&] { return joined.load(); }));
    // Comes before joiner.join(): even if the joiner had been waiting for the later thread, it can
    // now end and the test reports a failure instead of hanging.
    later.release();
    joiner.join();
    // One run from the first start and one from the restart in the joiner.
    EXPECT_EQ(body.runs, 2);
}

TEST(ThreadPortTest, HaltWaitsInsteadOfCancelling)
{
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    struct Args {
        std::atomic<bool>* release;
        std::atomic<bool>* finished;
    } args{&release, &finished};
    const NativeThreadId id = ThreadPort::create(
        [](void* p) {
            Args* a = static_cast<Args*>(p);
            while (!a->release->load()) {
                ThreadPort::sleep(1, nullptr);
            }
            a->finished->store(true);
        },
        &args, L"fwHalt", 0, 0, ThreadPort::PriorityKind::Normal, nullptr);
    EXPECT_TRUE(ThreadPort::isRegistered(id));
    // Set before halt(), which waits for the thread to end by itself and would not return while it
    // loops. args lives on this stack frame, so the thread has to be finished before the test
    // returns.
    release = true;
    EXPECT_TRUE(ThreadPort::halt(id, nullptr));
    EXPECT_TRUE(finished);
    // The first halt() removed the entry, so the id is unknown now: halting it fails and its
    // priority reads as 0.
    EXPECT_FALSE(ThreadPort::halt(id, nullptr));
    EXPECT_EQ(ThreadPort::getPriority(id, ThreadPort::PriorityKind::OperatingSystem, nullptr), 0);
}

}  // namespace
}  // namespace veskcore
