// Tests of the per-thread arbiter: posting, withdrawing, and waits in semaphore and select mode.
#include "zel/common/ipc/posix/SelectArbiter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

#include <atomic>
#include <string>
#include <thread>

#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/posix/SelectPipe.h"

namespace zel::common::ipc::posix {
namespace {

/// Generous bound for waits that must end, far above any scheduling delay.
constexpr std::uint32_t kWaitLongMs = 20000;

/// Keeps a receive watched on an empty pipe, so the arbiter waits in select mode.
class SelectModeGuard {
public:
    SelectModeGuard() : m_ends(createSelectPipe()) { m_ends.second->ReceiveAsync(m_receive); }
    ~SelectModeGuard()
    {
        m_ends.second->Cancel(m_receive);
        releaseObject(m_ends.first);
        releaseObject(m_ends.second);
    }

private:
    std::pair<SelectPipe*, SelectPipe*> m_ends;
    char m_byte = 0;
    Request m_receive{RequestState::Idle, 0, RequestError::IoError, &m_byte, 1, 0, nullptr, nullptr, {}};
};

TEST(SelectArbiterTest, EachThreadHasItsOwnArbiter)
{
    SelectArbiter* mine = currentArbiter();
    EXPECT_EQ(currentArbiter(), mine);
    SelectArbiter* other = nullptr;
    std::thread([&] { other = currentArbiter(); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
}

TEST(SelectArbiterTest, ZeroTimeoutWithoutWatchesReturnsAtOnce)
{
    SelectArbiter& arbiter = *currentArbiter();
    Request request;
    EXPECT_FALSE(arbiter.WaitFor(request, 0));
    arbiter.CompleteLocal(request);
    EXPECT_TRUE(arbiter.WaitFor(request, 0));
    EXPECT_FALSE(arbiter.TakeCompleted(request));
}

TEST(SelectArbiterTest, WithdrawTakesCompletedRequestAndLeavesItIdle)
{
    SelectArbiter& arbiter = *currentArbiter();
    Request request;
    request.state = RequestState::Done;
    arbiter.CompleteLocal(request);
    EXPECT_TRUE(arbiter.Withdraw(request));
    EXPECT_EQ(request.state, RequestState::Idle);
    EXPECT_FALSE(arbiter.Withdraw(request));
}

TEST(SelectArbiterTest, WaitAnyGivesPostingOrder)
{
    SelectArbiter& arbiter = *currentArbiter();
    Request first;
    Request second;
    arbiter.CompleteLocal(first);
    arbiter.CompleteLocal(second);
    EXPECT_EQ(waitAnyRequest(0), &first);
    EXPECT_EQ(arbiter.WaitAny(kNoTimeout), &second);
    EXPECT_EQ(arbiter.WaitAny(0), nullptr);
}

TEST(SelectArbiterTest, TimedWaitRunsOutWithoutCompletion)
{
    SelectArbiter& arbiter = *currentArbiter();
    Request request;
    EXPECT_FALSE(arbiter.WaitFor(request, 20));
    SelectModeGuard selectMode;
    EXPECT_FALSE(arbiter.WaitFor(request, 20));
}

/// Another thread completes requests while the owner waits without limit, many times over, in
/// both wait modes: every completion must end the wait (no wake-up may be lost between the
/// owner's look at the queue and its block).
class RemoteCompletion : public ::testing::TestWithParam<bool> {};

TEST_P(RemoteCompletion, EndsEveryWait)
{
    std::unique_ptr<SelectModeGuard> selectMode;
    if (GetParam()) {
        selectMode = std::make_unique<SelectModeGuard>();
    }
    SelectArbiter& arbiter = *currentArbiter();
    constexpr int kRounds = 2000;
    // The requests outlive the completer, so a failed round cannot leave it a dangling request.
    std::vector<Request> requests(kRounds);
    std::atomic<Request*> handOver{nullptr};
    std::atomic<bool> stop{false};
    std::thread completer([&] {
        for (int i = 0; i < kRounds && !stop.load(); ++i) {
            Request* request;
            while ((request = handOver.exchange(nullptr)) == nullptr) {
                if (stop.load()) {
                    return;
                }
                std::this_thread::yield();
            }
            if (i % 3 == 0) {
                std::this_thread::yield();
            }
            request->state = RequestState::Done;
            arbiter.CompleteRemote(*request);
        }
    });
    int finished = 0;
    for (Request& request : requests) {
        request.state = RequestState::ReceivePending;
        handOver.store(&request);
        const bool unlimited = finished % 2 == 0;
        if (!arbiter.WaitFor(request, unlimited ? kNoTimeout : kWaitLongMs) || request.state != RequestState::Done) {
            break;
        }
        ++finished;
    }
    stop.store(true);
    completer.join();
    EXPECT_EQ(finished, kRounds);
    EXPECT_EQ(arbiter.WaitAny(0), nullptr);  // nothing was posted twice
}

INSTANTIATE_TEST_SUITE_P(SemaphoreAndSelectMode, RemoteCompletion, ::testing::Values(false, true));

TEST(SelectArbiterTest, CompletionBeforeTheWaitLeavesNoStaleWakeUp)
{
    SelectArbiter& arbiter = *currentArbiter();
    Request early;
    std::thread([&] { arbiter.CompleteRemote(early); }).join();
    EXPECT_TRUE(arbiter.WaitFor(early, 0));
    Request later;
    EXPECT_FALSE(arbiter.WaitFor(later, 10));
}

/// Collects what is written to standard error (into a pipe, enough for a few lines).
class StderrCapture {
public:
    StderrCapture()
    {
        if (pipe(m_pipe) == 0) {
            fcntl(m_pipe[0], F_SETFL, O_NONBLOCK);
            m_saved = dup(STDERR_FILENO);
            dup2(m_pipe[1], STDERR_FILENO);
        }
    }
    ~StderrCapture() { finish(); }
    /// Restores standard error and returns what was written meanwhile.
    std::string finish()
    {
        std::string text;
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            close(m_pipe[1]);
            char chunk[256];
            ssize_t got;
            while ((got = read(m_pipe[0], chunk, sizeof chunk)) > 0) {
                text.append(chunk, static_cast<std::size_t>(got));
            }
            close(m_pipe[0]);
            m_saved = -1;
        }
        return text;
    }

private:
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
};

std::int64_t monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TEST(SelectArbiterTest, RepeatedPollErrorIsReportedAndPaced)
{
    SelectModeGuard selectMode;
    SelectArbiter& arbiter = *currentArbiter();
    Request request;
    ASSERT_FALSE(arbiter.WaitFor(request, 0));  // makes the wake pipe
    StderrCapture capture;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tiny = saved;
    tiny.rlim_cur = 1;  // poll() over two descriptors now fails with EINVAL
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tiny), 0);
    const std::int64_t start = monotonicMs();
    const bool finished = arbiter.WaitFor(request, 150);
    const std::int64_t elapsed = monotonicMs() - start;
    const std::string printed = capture.finish();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_FALSE(finished);
    EXPECT_NE(printed.find(std::string(SelectArbiter::kSelectFailedText) + ": "), std::string::npos);
    // The first error goes on at once, every repetition pauses 100 ms: passes at 0, 0, 100 and
    // 200 ms; without the pause the wait would end at 150 ms.
    EXPECT_GE(elapsed, 195);
}

}  // namespace
}  // namespace zel::common::ipc::posix
