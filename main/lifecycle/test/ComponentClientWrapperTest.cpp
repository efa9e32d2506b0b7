#include "lifecycle/ComponentClientWrapper.h"
#include "persistency/Persistency.h"
#include "persistency/testsupport/TempStorageFolder.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"
#include "ara/per/testing.h"
#include "ara/stm/testing/fake_state_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace lifecycle_test {

using namespace std::chrono_literals;
using ara::stm::testing::Confirmation;

constexpr const char* kInstance = ComponentClientWrapper::kInstance;
constexpr auto kWait = 5s;  // bound of waits for what must come
constexpr auto kDelay = 300ms;

struct Confirmed {
    std::uint32_t sequenceNumber;
    std::string state;
    std::uint32_t result;
    bool operator==(const Confirmed& o) const
    {
        return sequenceNumber == o.sequenceNumber && state == o.state && result == o.result;
    }
};

std::ostream& operator<<(std::ostream& out, const Confirmed& c)
{
    return out << "(" << c.sequenceNumber << ", " << c.state << ", " << c.result << ")";
}

class StateTest : public ::testing::Test {
protected:
    void make(bool sdkOn, std::chrono::milliseconds delay = kDelay)
    {
        wrapper = std::make_unique<ComponentClientWrapper>(
            persistency,
            [this, sdkOn] {
                ++preparations;
                if (duringPreparation) {
                    duringPreparation();
                }
                ++preparationsDone;
                return !sdkOn;  // with the SDK on the image save runs on
            },
            delay);
    }
    std::vector<Confirmed> confirmed() const
    {
        std::vector<Confirmed> result;
        for (const Confirmation& c : stateManager.confirmations()) {
            result.push_back({c.sequenceNumber, c.state, c.result});
        }
        return result;
    }
    void request(std::uint32_t n, const std::string& state, std::size_t confirmationsAfter)
    {
        ASSERT_TRUE(stateManager.send(kInstance, n, state));
        ASSERT_TRUE(stateManager.waitForConfirmations(confirmationsAfter, kWait));
    }
    bool saveImage() { return persistency.controlledSaveBinaryData({1, 2, 3}, "rnfPayload"); }

    persistency_testing::TempStorageFolder folder;
    ara::log::testing::CaptureSink log;
    Persistency persistency{"POS_Key_Value_Port", ara::log::CreateLogger("DBAC", "Persistency access")};
    ara::stm::testing::FakeStateManager stateManager;
    std::atomic<int> preparations{0};
    std::atomic<int> preparationsDone{0};
    std::function<void()> duringPreparation;
    std::unique_ptr<ComponentClientWrapper> wrapper;
};

// A preparation whose saves failed (a full or read-only storage) is not confirmed as done: the
// result says that not all was stored, and a warning names what.
TEST_F(StateTest, APreparationWhoseSavesFailedIsConfirmedAsNotStored)
{
    struct Case {
        const char* name;
        bool sdkOn;
        bool positionFails;
        bool imageFails;
        std::uint32_t result;
        const char* notStored;
    };
    const Case cases[] = {
        {"position refused, SDK off", false, true, false, 2, "lastCoordinates"},
        {"position refused, image saved", true, true, false, 2, "lastCoordinates"},
        {"both refused", true, true, true, 2, "lastCoordinates, rnfPayload"},
        {"image refused", true, false, true, 2, "rnfPayload"},
        {"all stored", true, false, false, 0, nullptr},
    };
    std::uint32_t n = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.sdkOn, 60s);  // a failed image save ends the wait as a saved one does
        ASSERT_TRUE(stateManager.waitForClient(kInstance, kWait));
        duringPreparation = [&] {
            if (c.positionFails) {
                ara::per::testing::failNextSave();
            }
            EXPECT_NE(persistency.controlledSaveBinaryData(std::vector<std::uint8_t>(24, 1), "lastCoordinates"),
                      c.positionFails);
        };
        log.clear();
        const std::size_t before = confirmed().size();
        const int prepared = preparationsDone.load();
        ASSERT_TRUE(stateManager.send(kInstance, ++n, "kPrepSD"));
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (preparationsDone.load() == prepared && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        if (c.sdkOn) {
            if (c.imageFails) {
                ara::per::testing::failNextSave();
            }
            EXPECT_NE(saveImage(), c.imageFails);
        }
        ASSERT_TRUE(stateManager.waitForConfirmations(before + 1, kWait));
        EXPECT_EQ(confirmed().back(), (Confirmed{n, "kPrepSD", c.result}));
        std::vector<std::string> warnings;
        for (const auto& r : log.records()) {
            if (r.contextId == "CCSW" && r.level == ara::log::LogLevel::kWarn) {
                warnings.push_back(r.text);
            }
        }
        if (c.notStored == nullptr) {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], std::string(ComponentClientWrapper::kNotStoredText) + c.notStored +
                                       "; \"kPrepSD\" confirmed with result 2");
        }
        wrapper->componentStateChangeRequest("kOn", ++n);
        wrapper.reset();
    }
}

TEST_F(StateTest, PrepareWithTheSdkOffIsConfirmedAtOnceAndForbidsStoring)
{
    make(false);
    ASSERT_TRUE(stateManager.waitForClient(kInstance, kWait));
    request(7, "kPrepSD", 1);
    EXPECT_EQ(confirmed(), (std::vector<Confirmed>{{7, "kPrepSD", 0}}));
    EXPECT_FALSE(persistency.isStoringAllowed());
    bool logged = false;
    for (const auto& r : log.records()) {
        logged = logged || (r.contextId == "CCSW" &&
                            r.arguments == std::vector<std::string>{"componentStateChangeRequest newState = ", "kPrepSD",
                                                                    " seqNum = ", "7"});
    }
    EXPECT_TRUE(logged);
    request(8, "kPrepSD", 2);  // prepared already: no new preparation
    EXPECT_EQ(preparations.load(), 1);
    request(9, "kOn", 3);
    EXPECT_TRUE(persistency.isStoringAllowed());
    request(10, "kOn", 4);  // running: only confirmed
    EXPECT_EQ(confirmed(), (std::vector<Confirmed>{{7, "kPrepSD", 0}, {8, "kPrepSD", 0}, {9, "kOn", 0}, {10, "kOn", 0}}));
}

TEST_F(StateTest, WithTheSdkOnTheImageSaveConfirms)
{
    make(true, 60s);  // only the save can confirm within the test
    ASSERT_TRUE(stateManager.send(kInstance, 3, "kPrepSD"));
    request(4, "kPrepSD", 1);  // a second one while waiting
    EXPECT_EQ(confirmed(), (std::vector<Confirmed>{{4, "kPrepSD", 1}}));
    EXPECT_TRUE(persistency.isStoringAllowed());

    EXPECT_TRUE(persistency.controlledSaveBinaryData({5}, "lastCoordinates"));  // not the image
    EXPECT_EQ(confirmed().size(), 1u);
    EXPECT_TRUE(saveImage());
    ASSERT_TRUE(stateManager.waitForConfirmations(2, kWait));
    EXPECT_EQ(confirmed().back(), (Confirmed{3, "kPrepSD", 0}));
    EXPECT_FALSE(persistency.isStoringAllowed());
    wrapper->componentStateChangeRequest("kOn", 5);
    EXPECT_TRUE(saveImage());  // the callback is gone
    EXPECT_EQ(confirmed().size(), 3u);
    wrapper.reset();  // must not wait for the long delay: it ended with the save
}

// The engine saves its runtime image while it holds its monitor, and the preparation's save
// request takes that monitor. An image save that ends while the preparation waits for the engine
// must not wait for the preparation in turn: the preparation gets the engine, and the save that
// ended confirms the request.
TEST_F(StateTest, AnImageSaveThatEndsWhileThePreparationWaitsForTheEngineConfirms)
{
    std::mutex engineMonitor;
    std::promise<void> engineHeld;
    std::promise<void> preparing;
    std::atomic<bool> engineTaken{false};
    duringPreparation = [&] {
        preparing.set_value();
        // Bounded, so that a cycle between the two ends the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!engineMonitor.try_lock()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
        engineTaken = true;  // the save request
        engineMonitor.unlock();
    };
    make(true, 60s);  // only the save can confirm within the test
    std::future<void> preparationRuns = preparing.get_future();
    bool saved = false;
    std::thread engine([&] {
        std::lock_guard<std::mutex> monitor(engineMonitor);
        engineHeld.set_value();
        preparationRuns.wait();
        saved = saveImage();
    });
    engineHeld.get_future().wait();
    ASSERT_TRUE(stateManager.send(kInstance, 6, "kPrepSD"));
    engine.join();
    EXPECT_TRUE(saved);
    ASSERT_TRUE(stateManager.waitForConfirmations(1, kWait));
    EXPECT_TRUE(engineTaken.load());  // the preparation has returned before the confirmation
    EXPECT_EQ(confirmed(), (std::vector<Confirmed>{{6, "kPrepSD", 0}}));
    EXPECT_FALSE(persistency.isStoringAllowed());
    wrapper.reset();  // must not wait for the long delay: it ended with the save
}

TEST_F(StateTest, WithoutASaveTheDelayConfirms)
{
    make(true);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(stateManager.send(kInstance, 11, "kPrepSD"));
    ASSERT_TRUE(stateManager.waitForConfirmations(1, kWait));
    EXPECT_GE(std::chrono::steady_clock::now() - start, kDelay);
    EXPECT_EQ(confirmed(), (std::vector<Confirmed>{{11, "kPrepSD", 0}}));
    EXPECT_FALSE(persistency.isStoringAllowed());
}

TEST_F(StateTest, OnWhileWaitingReturnsToRunningAndTheLateDelayChangesNothing)
{
    make(true);
    ASSERT_TRUE(stateManager.send(kInstance, 1, "kPrepSD"));
    request(2, "kOn", 1);
    EXPECT_EQ(confirmed(), (std::vector<Confirmed>{{2, "kOn", 0}}));
    std::this_thread::sleep_for(kDelay + 200ms);
    EXPECT_EQ(confirmed().size(), 1u);
    EXPECT_TRUE(persistency.isStoringAllowed());
    EXPECT_TRUE(saveImage());
    EXPECT_EQ(confirmed().size(), 1u);

    ASSERT_TRUE(stateManager.send(kInstance, 3, "kPrepSD"));  // waiting again: nothing confirmed yet
    request(4, "kUnknown", 2);     // carried out like "kOn"
    EXPECT_EQ(confirmed().back(), (Confirmed{4, "kUnknown", 0}));
    std::this_thread::sleep_for(kDelay + 200ms);
    EXPECT_EQ(confirmed().size(), 2u);
}

}  // namespace lifecycle_test
