// The lane-markings client on a fake LaneMarkings service: element 0 of each newest sample to
// its consumer, each field on its own.
#include "xog/services/lanemarkings/client/laneMarkingsClientImpl.h"

#include "xog/services/common/client/test/ClientTestBench.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

namespace laneMarkingClient {
namespace {

namespace tlv = xog::services::common::tlv;
using namespace datatypes;
using xog::services::lanemarkings::LaneMarkings;

// Only value9 is set, so it acts as the line's identity in the expectations; the other members
// stay empty.
DT_lines_struct line(std::uint32_t value9)
{
    DT_lines_struct l;
    l.value9 = value9;
    return l;
}

// Here category1 carries the identity; the cast is needed because the enum has no named values.
DT_scenarios_struct scenario(std::uint32_t category)
{
    DT_scenarios_struct s;
    s.category1 = DT_scenarios_category1_enum(category);
    return s;
}

// The consumers write into `lines` and `scenarios` on the bench's worker while the test body reads
// them, so both sides take `mutex`. `client` is declared last and thus destroyed first, while the
// bench, the mutex and the vectors its callbacks touch still exist.
class LaneMarkingsClient : public ::testing::Test {
protected:
    // With `scenariosConsumer` false the scenarios callback stays an empty std::function, but
    // init() subscribes the field all the same.
    void start(bool scenariosConsumer = true)
    {
        client.setLinesCallback([this](DT_lines_struct l) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(*l.value9);
        });
        if (scenariosConsumer) {
            client.setScenariosCallback([this](DT_scenarios_struct s) {
                std::lock_guard<std::mutex> lock(mutex);
                scenarios.push_back(static_cast<std::uint32_t>(*s.category1));
            });
        }
        bench.service.offer("A");
        client.init();
        // Tests send right after start(), so the subscriptions must be in place when it returns.
        bench.idle();
    }
    template <typename S> void send(std::uint16_t event, const std::vector<S>& elements)
    {
        // All elements are encoded into one sample; an empty vector still sends a sample, one with
        // no elements.
        bench.service.send("A", event, tlv::encodeVector(elements));
        // Waiting here lets each sample be handled before the next is sent; otherwise the
        // one-sample cache could drop the earlier one.
        bench.idle();
    }
    // Returns a copy made under the lock, so the expectation compares a stable list.
    std::vector<std::uint32_t> linesSeen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    std::vector<std::uint32_t> scenariosSeen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return scenarios;
    }

    xog::services::common::testing::ClientTestBench bench{LaneMarkings::kName,
                                                          ara::log::LogLevel::kDebug};  // with the sample traces
    std::mutex mutex;
    std::vector<std::uint32_t> lines;
    std::vector<std::uint32_t> scenarios;
    laneMarkingsClientImpl client;
};

// The other tests address the events by bare number, 0 for lines and 1 for scenarios, and rely on
// these indices.
TEST(LaneMarkingsInterface, TwoEventsAndTwoMethods)
{
    EXPECT_EQ(LaneMarkings::kEventCount, 2);
    EXPECT_EQ(LaneMarkings::kMethodCount, 2);
    EXPECT_EQ(LaneMarkings::lines::Notify::kIndex, 0);
    EXPECT_EQ(LaneMarkings::scenarios::Notify::kIndex, 1);
}

// The incident lists hold event indices, so {0, 1} means that lines came first, then scenarios,
// and each exactly once.
TEST_F(LaneMarkingsClient, InitLogsAndSubscribesBothFields)
{
    start();
    const auto own = bench.records("LMKC");
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own[0].text, "enter laneMarkingsClientImpl::init()");
    EXPECT_EQ(bench.incidentEvents("Field_subscribe"), (std::vector<int>{0, 1}));
    client.deinit();
    EXPECT_EQ(bench.incidentEvents("Field_unsubscribe"), (std::vector<int>{0, 1}));
}

// Lines samples {1, 2, 3} and {4} give 1 and 4; scenarios samples {7, 8} and {} give only 7.
TEST_F(LaneMarkingsClient, Element0OfEachSampleGoesToItsConsumer)
{
    start();
    send(0, std::vector{line(1), line(2), line(3)});
    send(1, std::vector{scenario(7), scenario(8)});
    send(0, std::vector{line(4)});
    send(1, std::vector<DT_scenarios_struct>{});  // empty: nothing handed on
    EXPECT_EQ(linesSeen(), (std::vector<std::uint32_t>{1, 4}));
    EXPECT_EQ(scenariosSeen(), (std::vector<std::uint32_t>{7}));
}

// Sample 1 holds the worker inside its callback, samples 2 and 3 arrive meanwhile, and 3 displaces
// 2 in the one-sample cache, so the consumer sees 1 and 3.
TEST_F(LaneMarkingsClient, TwoSamplesBeforeTheHandlerRunsHandOnTheNewer)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    // `released` is captured by copy, which a shared_future allows, so the callback waits on its
    // own handle; the rest is captured by reference.
    client.setLinesCallback([&, released](DT_lines_struct l) {
        {
            // The inner scope gives the mutex back before the callback blocks below.
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(*l.value9);
        }
        // Only the first sample may get here: a second set_value() on the same promise would
        // throw.
        if (*l.value9 == 1) {
            entered.set_value();
            released.wait();  // the only worker is held: later samples wait in the event
        }
    });
    bench.service.offer("A");
    client.init();
    bench.idle();
    bench.service.send("A", 0, tlv::encodeVector(std::vector{line(1)}));
    // Sample 1 must already be in its callback before 2 is sent, or 2 could replace it in the
    // cache and the callback would never block.
    entered.get_future().wait();
    bench.service.send("A", 0, tlv::encodeVector(std::vector{line(2)}));
    bench.service.send("A", 0, tlv::encodeVector(std::vector{line(3)}));
    bench.delivered();  // samples 2 and 3 are both stored before the worker is let go
    release.set_value();
    bench.idle();
    EXPECT_EQ(linesSeen(), (std::vector<std::uint32_t>{1, 3}));
}

// A camera frame is one lines sample: lane matching needs its lines side by side, so a frames
// consumer gets all of them, in order, and the element consumer nothing.
TEST_F(LaneMarkingsClient, AFramesConsumerGetsEveryLineOfEachSample)
{
    std::vector<std::vector<std::uint32_t>> frames;
    // Reduces each frame to its value9 numbers, so that both the grouping into samples and the
    // order within one can be compared.
    client.setLineFramesCallback([&](std::vector<DT_lines_struct> sample) {
        std::vector<std::uint32_t> ids;
        for (const DT_lines_struct& l : sample) {
            ids.push_back(*l.value9);
        }
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(ids);
    });
    // start() installs the element consumer as well, which is what gives the final check that
    // `lines` is empty its meaning.
    start();
    send(0, std::vector{line(1), line(2), line(3)});
    send(0, std::vector<DT_lines_struct>{});  // empty: nothing handed on
    send(0, std::vector{line(4)});
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(frames, (std::vector<std::vector<std::uint32_t>>{{1, 2, 3}, {4}}));
    EXPECT_TRUE(lines.empty());
}

TEST_F(LaneMarkingsClient, LinesFlowWithoutAScenariosConsumer)
{
    start(false);
    send(1, std::vector{scenario(7)});
    send(0, std::vector{line(5)});
    send(1, std::vector{scenario(8)});
    send(0, std::vector{line(6)});
    EXPECT_EQ(linesSeen(), (std::vector<std::uint32_t>{5, 6}));
}

// The service is never offered, so init() finds nothing to subscribe and deinit() must leave no
// unsubscribe record.
TEST_F(LaneMarkingsClient, DeinitBeforeTheServiceIsFoundDoesNothing)
{
    client.init();
    bench.idle();
    client.deinit();
    EXPECT_TRUE(bench.incidentEvents("Field_unsubscribe").empty());
}

}  // namespace
}  // namespace laneMarkingClient
