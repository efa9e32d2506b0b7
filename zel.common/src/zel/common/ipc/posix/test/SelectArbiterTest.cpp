// Tests of the per-thread arbiter: posting, withdrawing, and waits in semaphore and select mode.
#include "zel/common/ipc/posix/SelectArbiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/posix/SelectPipe.h"

namespace zel::common::ipc::posix {
namespace {

/// Generous bound for waits that must end, far above any scheduling delay.
constexpr std::uint32_t kLongMs = 20000;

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
        if (!arbiter.WaitFor(request, unlimited ? kNoTimeout : kLongMs) || request.state != RequestState::Done) {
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

}  // namespace
}  // namespace zel::common::ipc::posix
