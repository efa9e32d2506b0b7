/*
 * Stops the consumer of an AsyncLogBackEnd at a known point, so that its queue can be filled,
 * overflowed or closed without races. GatedBackEnd blocks in log until open() is called and then
 * hands the event to RecordingBackEnd, whose recorded events the tests compare. The order of calls
 * matters: log one event, wait until the gate is entered, queue the rest, then open the gate.
 * Without open() the thread would stay blocked in the inner back end.
 */
#include "RecordingBackEnd.h"

#include "zel/common/logging/AsyncLogBackEnd.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

namespace zel::common::logging {
namespace {

using testing::RecordingBackEnd;

/// Holds the first event until released, so that the test can fill the queue meanwhile.
class GatedBackEnd : public RecordingBackEnd {
public:
    void log(const LogEvent& event) override
    {
        {
            std::unique_lock<std::mutex> lock(m_gateMutex);
            m_entered = true;
            m_gateChanged.notify_all();
            m_gateChanged.wait(lock, [&] { return m_open; });
        }
        RecordingBackEnd::log(event);
    }
    void waitEntered()
    {
        std::unique_lock<std::mutex> lock(m_gateMutex);
        m_gateChanged.wait(lock, [&] { return m_entered; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_open = true;
        m_gateChanged.notify_all();
    }

private:
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    bool m_entered = false;
    bool m_open = false;
};

LogEvent eventOf(const std::string& logger, LogLevel level, const std::string& message)
{
    LogEvent event;
    event.loggerName = logger;
    event.level = level;
    event.message = message;
    return event;
}

class AsyncBackEndTest : public ::testing::Test {
protected:
    /// Blocks the "asynclog" thread inside the inner back end with one event.
    void holdThread()
    {
        async.log(eventOf("first", LogLevel::Info, "first"));
        inner->waitEntered();
    }

    std::shared_ptr<GatedBackEnd> inner = std::make_shared<GatedBackEnd>();
    AsyncLogBackEnd async{inner};
};

TEST_F(AsyncBackEndTest, FullQueueIsSummarisedPerLogger)
{
    holdThread();
    // The held event has left the queue, so these 128 fill it exactly and the five calls after the
    // loop are dropped.
    for (int i = 0; i < 128; ++i) {
        async.log(eventOf("a", LogLevel::Info, "queued"));
    }
    async.log(eventOf("b", LogLevel::Info, "b dropped"));
    async.log(eventOf("a", LogLevel::Info, "a info\n"));
    async.log(eventOf("a", LogLevel::Error, "a error\n"));
    async.log(eventOf("a", LogLevel::Info, "a info again\n"));
    async.log(eventOf("a", LogLevel::Error, "a second error\n"));
    inner->open();
    // One held event, 128 queued ones and a summary for each of the two loggers that lost
    // something: 131.
    ASSERT_TRUE(inner->waitFor(1 + 128 + 2));
    const auto events = inner->events();
    ASSERT_EQ(events.size(), 131u);
    EXPECT_EQ(events[128].message, "queued");
    EXPECT_EQ(events[129].loggerName, "a");
    EXPECT_EQ(events[129].level, LogLevel::Error);
    // Four drops of "a" share one summary, which quotes the first message of the highest level:
    // Error displaces the earlier Info, and the second Error does not displace the first.
    EXPECT_EQ(events[129].message, "Discarded 4 messages due to a full event buffer including: a error\n");
    EXPECT_EQ(events[130].message, "Discarded 1 messages due to a full event buffer including: b dropped");
}

TEST_F(AsyncBackEndTest, WriteIsIgnored)
{
    async.write("text");
    EXPECT_TRUE(inner->m_texts.empty());
}

TEST(AsyncBackEnd, CloseAndDestructionWriteEverythingQueued)
{
    auto inner = std::make_shared<GatedBackEnd>();
    {
        AsyncLogBackEnd async(inner);
        async.log(eventOf("x", LogLevel::Info, "0"));
        inner->waitEntered();
        for (int i = 1; i <= 5; ++i) {
            async.log(eventOf("x", LogLevel::Info, std::to_string(i)));
        }
        inner->open();
        async.close();  // drains in this thread, beside the "asynclog" thread
        for (int i = 6; i <= 8; ++i) {
            async.log(eventOf("x", LogLevel::Info, std::to_string(i)));
        }
    }
    const auto events = inner->events();
    ASSERT_EQ(events.size(), 9u);  // nothing is lost at destruction
    // Two threads may drain at once, so the order is left open; nine distinct texts show that no
    // event came twice in place of a lost one.
    std::set<std::string> messages;
    for (const auto& event : events) {
        messages.insert(event.message);
    }
    EXPECT_EQ(messages.size(), 9u);
}

}  // namespace
}  // namespace zel::common::logging
