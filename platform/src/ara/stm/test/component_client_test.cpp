#include "ara/log/capture.h"
#include "ara/stm/component_client.h"
#include "ara/stm/testing/fake_state_manager.h"
#include "ara/time/manual_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using ara::log::LogLevel;
using ara::stm::ComponentClient;
using ara::stm::createComponentClient;
using ara::stm::testing::FakeStateManager;

namespace {

constexpr const char* kInstance = "POS__KIRO1_Sys_Adaptive_01_instance1";
constexpr std::chrono::milliseconds kLimit{10000};

// A one-way latch that waits with a limit.
class Gate {
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool wait(std::chrono::milliseconds limit = kLimit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

struct Seen {
    std::uint32_t sequenceNumber;
    std::string state;
    std::thread::id thread;
};

// Requests that reached a handler, kept under a lock.
class SeenRequests {
public:
    void add(std::uint32_t sequenceNumber, const std::string& state)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back(Seen{sequenceNumber, state, std::this_thread::get_id()});
    }
    std::vector<Seen> get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

TEST(ComponentClient, RequestsReachTheHandlerInOrderOnTheStandInsThreadAndConfirmationsAreRecorded)
{
    ara::time::testing::ManualTime clock(5000);
    FakeStateManager manager;
    SeenRequests seen;
    auto client = createComponentClient(kInstance, [&](const ComponentClient& self, std::uint32_t n, std::string s) {
        seen.add(n, s);
        self.ConfirmComponentState(n, s, 0);
    });
    ASSERT_TRUE(manager.hasClient(kInstance));
    ASSERT_TRUE(manager.send(kInstance, 1, "kPrepSD"));
    ASSERT_TRUE(manager.send(kInstance, 2, "kOn"));
    ASSERT_TRUE(manager.waitForConfirmations(2, kLimit));

    const auto requests = seen.get();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].sequenceNumber, 1u);
    EXPECT_EQ(requests[0].state, "kPrepSD");
    EXPECT_EQ(requests[1].sequenceNumber, 2u);
    EXPECT_EQ(requests[1].state, "kOn");
    EXPECT_NE(requests[0].thread, std::this_thread::get_id());
    EXPECT_EQ(requests[0].thread, requests[1].thread);

    const auto confirmations = manager.confirmations();
    ASSERT_EQ(confirmations.size(), 2u);
    EXPECT_EQ(confirmations[0].instance, kInstance);
    EXPECT_EQ(confirmations[0].sequenceNumber, 1u);
    EXPECT_EQ(confirmations[0].state, "kPrepSD");
    EXPECT_EQ(confirmations[0].result, 0u);
    EXPECT_TRUE(confirmations[0].known);
    EXPECT_EQ(confirmations[0].time, std::chrono::nanoseconds(5000));
    EXPECT_EQ(confirmations[1].sequenceNumber, 2u);
    EXPECT_EQ(confirmations[1].state, "kOn");
    EXPECT_TRUE(confirmations[1].known);
}

TEST(ComponentClient, RequestSentWhileTheHandlerRunsWaitsForIt)
{
    FakeStateManager manager;
    SeenRequests seen;
    Gate firstEntered;
    Gate releaseFirst;
    std::mutex activeMutex;
    int active = 0;
    int mostActive = 0;
    auto client = createComponentClient(kInstance, [&](const ComponentClient& self, std::uint32_t n, std::string s) {
        {
            std::lock_guard<std::mutex> lock(activeMutex);
            mostActive = std::max(mostActive, ++active);
        }
        seen.add(n, s);
        if (n == 1) {
            firstEntered.open();
            releaseFirst.wait();
        }
        {
            std::lock_guard<std::mutex> lock(activeMutex);
            --active;
        }
        self.ConfirmComponentState(n, s, 0);
    });
    ASSERT_TRUE(manager.send(kInstance, 1, "kPrepSD"));
    ASSERT_TRUE(firstEntered.wait());
    ASSERT_TRUE(manager.send(kInstance, 2, "kOn"));  // returns while the first request is still running
    EXPECT_EQ(seen.get().size(), 1u);
    EXPECT_TRUE(manager.confirmations().empty());

    releaseFirst.open();
    ASSERT_TRUE(manager.waitForConfirmations(2, kLimit));
    const auto requests = seen.get();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].sequenceNumber, 2u);
    EXPECT_EQ(mostActive, 1);
    EXPECT_EQ(manager.confirmations()[0].sequenceNumber, 1u);
}

TEST(ComponentClient, DestroyingTheClientDuringASlowHandlerWaitsForIt)
{
    FakeStateManager manager;
    Gate entered;
    Gate release;
    std::mutex orderMutex;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.emplace_back(what);
    };
    auto client = createComponentClient(kInstance, [&](const ComponentClient&, std::uint32_t, std::string) {
        entered.open();
        release.wait();
        note("handler ended");
    });
    ASSERT_TRUE(manager.send(kInstance, 1, "kPrepSD"));
    ASSERT_TRUE(entered.wait());

    std::thread destroyer([&] {
        client.reset();
        note("client destroyed");
    });
    // The destructor deregisters first, then waits for the handler.
    ASSERT_TRUE(manager.waitForClientGone(kInstance, kLimit));
    EXPECT_FALSE(manager.send(kInstance, 2, "kOn"));
    {
        std::lock_guard<std::mutex> lock(orderMutex);
        EXPECT_TRUE(order.empty());
    }
    release.open();
    destroyer.join();
    EXPECT_EQ(order, (std::vector<std::string>{"handler ended", "client destroyed"}));
}

TEST(ComponentClient, DestroyingTheClientInsideItsHandlerReturnsAndDropsQueuedRequests)
{
    ara::log::testing::CaptureSink sink;
    FakeStateManager manager;
    SeenRequests seen;
    Gate destroyNow;
    Gate destroyed;
    std::unique_ptr<ComponentClient> client;
    client = createComponentClient(kInstance, [&](const ComponentClient&, std::uint32_t n, std::string s) {
        seen.add(n, s);
        destroyNow.wait();
        client.reset();
        destroyed.open();
    });
    ASSERT_TRUE(manager.send(kInstance, 1, "kPrepSD"));
    ASSERT_TRUE(manager.send(kInstance, 2, "kOn"));
    destroyNow.open();
    ASSERT_TRUE(destroyed.wait());
    EXPECT_FALSE(manager.hasClient(kInstance));
    EXPECT_EQ(seen.get().size(), 1u);
    EXPECT_EQ(sink.count("ASTM", LogLevel::kWarn,
                         std::string("component client ") + kInstance + " ends with 1 state requests not handled"),
              1u);
}

TEST(ComponentClient, ConfirmationsComeFromAnyThreadAndUnknownNumbersAreRecordedAndLogged)
{
    ara::log::testing::CaptureSink sink;
    FakeStateManager manager;
    std::thread delayed;
    Gate handled;
    auto client = createComponentClient(kInstance, [&](const ComponentClient& self, std::uint32_t n, std::string s) {
        delayed = std::thread([&self, n, s] { self.ConfirmComponentState(n, s, 0); });
        handled.open();
    });
    ASSERT_TRUE(manager.send(kInstance, 7, "kPrepSD"));
    const auto confirmation = manager.waitForConfirmation(kInstance, 7, kLimit);
    ASSERT_TRUE(confirmation.has_value());
    EXPECT_TRUE(confirmation->known);
    ASSERT_TRUE(handled.wait());
    delayed.join();

    // The signal path confirms requests it made itself (sequence number 0), and a number is open only once.
    client->ConfirmComponentState(0, "kOn", 0);
    client->ConfirmComponentState(7, "kPrepSD", 1);
    const auto confirmations = manager.confirmations();
    ASSERT_EQ(confirmations.size(), 3u);
    EXPECT_FALSE(confirmations[1].known);
    EXPECT_EQ(confirmations[1].sequenceNumber, 0u);
    EXPECT_FALSE(confirmations[2].known);
    EXPECT_EQ(confirmations[2].result, 1u);
    EXPECT_EQ(sink.count("ASTM", LogLevel::kWarn,
                         std::string("confirmation of an unknown sequence number 0 from ") + kInstance),
              1u);
}

TEST(ComponentClient, HandlerExceptionIsLoggedAndLaterRequestsStillArrive)
{
    ara::log::testing::CaptureSink sink;
    FakeStateManager manager;
    auto client = createComponentClient(kInstance, [&](const ComponentClient& self, std::uint32_t n, std::string s) {
        if (n == 1) {
            throw std::runtime_error("boom");
        }
        self.ConfirmComponentState(n, s, 0);
    });
    ASSERT_TRUE(manager.send(kInstance, 1, "kPrepSD"));
    ASSERT_TRUE(manager.send(kInstance, 2, "kOn"));
    ASSERT_TRUE(manager.waitForConfirmation(kInstance, 2, kLimit).has_value());
    EXPECT_EQ(sink.count("ASTM", LogLevel::kError, "state request handler failed: boom"), 1u);
}

TEST(ComponentClient, RegistrationIsRefusedForATakenInstanceOrAnEmptyHandler)
{
    FakeStateManager manager;
    auto first = createComponentClient(kInstance, [](const ComponentClient& self, std::uint32_t n, std::string s) {
        self.ConfirmComponentState(n, s, 0);
    });
    EXPECT_THROW(createComponentClient(kInstance, [](const ComponentClient&, std::uint32_t, std::string) {}),
                 std::invalid_argument);
    EXPECT_THROW(createComponentClient("other", {}), std::invalid_argument);
    EXPECT_FALSE(manager.send("other", 1, "kOn"));
    // The refused second client left the first one registered.
    ASSERT_TRUE(manager.send(kInstance, 3, "kOn"));
    EXPECT_TRUE(manager.waitForConfirmation(kInstance, 3, kLimit).has_value());
    EXPECT_THROW(FakeStateManager(), std::logic_error);
}

}  // namespace
