#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "veskcore/positioning/Error.h"
#include "vesktools/ManagerRegistry.h"
#include "vesktools/PositioningData.h"
#include "vesktools/PositioningListener.h"
#include "vesktools/PositioningPublisher.h"

namespace vesktools {
namespace {

using namespace std::chrono_literals;

/// A record told apart by its status.
PositioningData* record(veskcore::Sint32 tag)
{
    auto* data = new PositioningData();
    data->setStatus(tag);
    return data;
}

/// Notes the records it sees; can hold the publisher in its first call until released; can throw.
class RecordingListener : public PositioningListener {
public:
    enum class Throw { None, Standard, Other };

    explicit RecordingListener(bool holdFirst = false, Throw kind = Throw::None) : m_Hold(holdFirst), m_Throw(kind) {}

    void newPositioningData(const PositioningData& data) override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Seen.push_back(data.getStatus());
        m_Changed.notify_all();
        if (m_Hold) {
            m_Changed.wait(lock, [this] { return m_Released; });
            m_Hold = false;
        }
        if (m_Throw == Throw::Standard) {
            throw std::runtime_error("listener broke");
        }
        if (m_Throw == Throw::Other) {
            throw 7;
        }
    }
    /// Waits until n records were seen; false after a generous time.
    bool waitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, 10s, [&] { return m_Seen.size() >= n; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Released = true;
        m_Changed.notify_all();
    }
    std::vector<veskcore::Sint32> seen()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Seen;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<veskcore::Sint32> m_Seen;
    bool m_Hold;
    bool m_Released = false;
    Throw m_Throw;
};

class PublisherTest : public ::testing::Test {
protected:
    void TearDown() override { publisher.reset(); }
    void startPublisher()
    {
        veskcore::Error error;
        publisher->start(&error);
        ASSERT_TRUE(error.isOk());
    }

    /// The publisher's log lines while it lives.
    testing::LogCapture log{PositioningPublisher::kLoggerName};
    std::unique_ptr<PositioningPublisher> publisher = std::make_unique<PositioningPublisher>(L"ODN4VPPosPub", 1);
};

TEST_F(PublisherTest, ABurstWhileAListenerBlocksLeavesOnlyTheNewest)
{
    RecordingListener listener(true);
    publisher->addListener(&listener, false);
    startPublisher();
    publisher->enqueue(record(10));
    ASSERT_TRUE(listener.waitFor(1));  // held in the listener
    publisher->enqueue(record(1));
    publisher->enqueue(record(2));
    publisher->enqueue(record(3));
    EXPECT_EQ(publisher->getQueueSize(), 1u);
    listener.release();
    ASSERT_TRUE(listener.waitFor(2));
    EXPECT_EQ(listener.seen(), (std::vector<veskcore::Sint32>{10, 3}));
}

TEST_F(PublisherTest, ListenersShareThePublisherMaskAndSurviveEachOthersExceptions)
{
    RecordingListener broken(false, RecordingListener::Throw::Standard);
    RecordingListener odd(false, RecordingListener::Throw::Other);
    RecordingListener masked;
    RecordingListener last;
    masked.setListenerMask(4);
    publisher->addListener(&last, false);
    publisher->addListener(&odd, true);
    publisher->addListener(&masked, false);
    publisher->addListener(&broken, true);
    publisher->addListener(&broken, false);  // once only
    startPublisher();
    publisher->enqueue(record(1));
    publisher->enqueue(record(2));
    ASSERT_TRUE(last.waitFor(2));
    EXPECT_EQ(broken.seen().size(), 2u);
    EXPECT_EQ(odd.seen().size(), 2u);
    EXPECT_TRUE(masked.seen().empty());
    const auto lines = log.messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "notifyListeners - exception caught: listener broke"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "notifyListeners - general exception caught."), lines.end());
}

TEST_F(PublisherTest, AStopPausesAndEmptiesTheQueueAndAStartResumes)
{
    RecordingListener listener;
    publisher->addListener(&listener, false);
    startPublisher();
    publisher->requestStop();
    ASSERT_TRUE(publisher->waitForFinish(10000));
    EXPECT_TRUE(publisher->isRunning());
    startPublisher();
    publisher->enqueue(record(4));
    ASSERT_TRUE(listener.waitFor(1));
    publisher->removeListener(&listener);
    publisher->requestFinalStop();
    ASSERT_TRUE(publisher->waitForFinish(10000));
    EXPECT_TRUE(publisher->join(5000, nullptr));
    EXPECT_FALSE(publisher->isRunning());
}

TEST(ManagerRegistryTest, OneManagerPerMode)
{
    auto* first = reinterpret_cast<PositioningManager*>(0x1000);
    auto* second = reinterpret_cast<PositioningManager*>(0x2000);
    EXPECT_FALSE(registerManager(nullptr, 1));
    ASSERT_TRUE(registerManager(first, 1));
    EXPECT_FALSE(registerManager(second, 1));
    EXPECT_EQ(findManager(1), first);
    EXPECT_EQ(findManager(2), nullptr);
    EXPECT_EQ(unregisterManager(1), first);
    EXPECT_EQ(unregisterManager(1), nullptr);
}

}  // namespace
}  // namespace vesktools
