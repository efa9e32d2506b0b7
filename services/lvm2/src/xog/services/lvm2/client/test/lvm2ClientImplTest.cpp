// The map-data client on a fake Lvm2 service: the search, a new proxy and both subscriptions on
// every non-empty result, the first record of each newest sample to its consumer, and the stop.
#include "xog/services/lvm2/client/lvm2ClientImpl.h"
#include "xog/services/lvm2/testing/Lvm2TestData.h"

#include "xog/services/common/client/test/ClientTestBench.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace lvm2Client {
namespace {

using namespace datatypes;
using xog::services::lvm2::Lvm2;
namespace testdata = xog::services::lvm2::testing;

// The indexes serve two purposes: samples are sent under them, and the tests compare them with the
// events named in the subscribe and unsubscribe records.
constexpr std::uint16_t kLaneLayer = Lvm2::laneLayer::Notify::kIndex;
constexpr std::uint16_t kShortRange = Lvm2::linkLayerShortRange::Notify::kIndex;
constexpr std::uint16_t kLongRange = Lvm2::linkLayerLongRange::Notify::kIndex;

// `number` ends up as the feature number of the first link, which is the value the consumers read
// back to tell samples apart.
DT_linkLayerShortRange_struct shortRange(std::uint64_t number)
{
    return testdata::linkLayer({testdata::link(number, 2)});
}

// Sets byte5 of a single link group and leaves the other members empty, since byte5 is all that
// the lane consumer reads.
DT_laneLayer_struct laneLayer(std::uint8_t byte5)
{
    DT_linkGroup_struct group;
    group.byte5 = byte5;
    DT_laneLayer_struct layer;
    layer.linkGroups = std::vector{group};
    return layer;
}

class Lvm2Client : public ::testing::Test {
protected:
    // The consumers run on a worker and the checks on the test thread, so both sides take the
    // mutex around the vectors.
    void installConsumers()
    {
        client.setLinkLayerShortRangeCallback([this](DT_linkLayerShortRange_struct layer) {
            std::lock_guard<std::mutex> lock(mutex);
            // The chain of dereferences relies on shortRange() having filled each member on the
            // way; a sample without a link does not fit this consumer.
            links.push_back(*layer.linkLayerShortRange->at(0).linkId->featureNumber);
        });
        client.setLaneLayerCallback([this](DT_laneLayer_struct layer) {
            std::lock_guard<std::mutex> lock(mutex);
            lanes.push_back(*layer.linkGroups->at(0).byte5);
        });
    }
    // The order matters: the consumers are in place before init(), and A is offered before the
    // search starts, so that the first result already lists it. After idle() the connection stands
    // and samples can be sent.
    void start()
    {
        installConsumers();
        bench.service.offer("A");
        client.init();
        bench.idle();
    }
    // Encodes all elements into one sample, so three elements make one event and not three. The
    // wait at the end lets the consumer finish before the test reads the results.
    template <typename S>
    void send(std::uint16_t event, const std::vector<S>& elements)
    {
        bench.service.send("A", event, testdata::encodeSample(elements));
        bench.idle();
    }
    // Returns a copy made under the lock, so the caller compares it without holding the mutex.
    std::vector<std::uint64_t> linksSeen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return links;
    }
    std::vector<int> lanesSeen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lanes;
    }
    std::vector<std::string> defaultTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& r : bench.sink.records()) {
            // rfind with start position 0 can match only at the beginning, which makes this a test
            // for the prefix.
            if (r.text.rfind("generalClientImpl: ", 0) == 0) {
                texts.push_back(r.text);
            }
        }
        return texts;
    }

    xog::services::common::testing::ClientTestBench bench{Lvm2::kName,
                                                          ara::log::LogLevel::kDebug};  // with the sample traces
    std::mutex mutex;
    std::vector<std::uint64_t> links;
    std::vector<int> lanes;
    // Declared last and therefore destroyed first, while the bench, the mutex and the vectors that
    // its consumers use still exist.
    lvm2ClientImpl client;
};

// Both instances are reported as available, but only A is connected, so each field is subscribed
// once and in the order of init(): short range, then lanes.
TEST_F(Lvm2Client, InitLogsAndConnectsToTheFirstOfTwoInstances)
{
    installConsumers();
    bench.service.offer("A");
    bench.service.offer("B");
    client.init();
    bench.idle();
    const auto own = bench.records("LVM2");
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].text, "enter lvmClientImpl::init()");
    EXPECT_EQ(defaultTexts(), (std::vector<std::string>{"generalClientImpl: Instance A is available",
                                                        "generalClientImpl: Instance B is available",
                                                        "generalClientImpl: connected to instance A"}));
    EXPECT_TRUE(client.isServiceAvailable());
    EXPECT_EQ(bench.incidentEvents("Field_subscribe"), (std::vector<int>{kShortRange, kLaneLayer}));
}

// The second result again starts with A, which gives two subscriptions more, four in all. Sample 9
// is sent once and must be seen once: a previous proxy that still delivered would show up as a
// second 9.
TEST_F(Lvm2Client, EveryNonEmptyResultRebuildsTheProxyAndSubscribesAgain)
{
    start();
    bench.service.offer("B");  // the list is A, B again
    bench.idle();
    EXPECT_EQ(bench.incidentEvents("Field_subscribe"),
              (std::vector<int>{kShortRange, kLaneLayer, kShortRange, kLaneLayer}));
    send(kShortRange, std::vector{shortRange(9)});
    EXPECT_EQ(linksSeen(), (std::vector<std::uint64_t>{9}));
}

TEST_F(Lvm2Client, EmptyResultOnlyClearsTheAvailability)
{
    start();
    bench.service.stop_offer("A");
    bench.idle();
    EXPECT_FALSE(client.isServiceAvailable());
    // The two texts stem from start(): A is available, and the client is connected to it.
    EXPECT_EQ(defaultTexts().size(), 2u);  // nothing further from the client
    EXPECT_EQ(bench.records("LVM2").size(), 1u);
    EXPECT_TRUE(bench.incidentEvents("Field_unsubscribe").empty());
    EXPECT_TRUE(linksSeen().empty());
    EXPECT_TRUE(lanesSeen().empty());
}

TEST_F(Lvm2Client, FirstRecordOfEachSampleGoesToItsConsumer)
{
    start();
    // Links 1, 2 and 3 travel in one sample, so only 1 is handed on; 4 follows in a sample of its
    // own and arrives as well.
    send(kShortRange, std::vector{shortRange(1), shortRange(2), shortRange(3)});
    send(kLaneLayer, std::vector{laneLayer(7), laneLayer(8)});
    send(kShortRange, std::vector<DT_linkLayerShortRange_struct>{});  // empty: nothing handed on
    send(kLongRange, std::vector{DT_linkLayerLongRange_struct{}});      // nobody takes it
    send(kShortRange, std::vector{shortRange(4)});
    EXPECT_EQ(linksSeen(), (std::vector<std::uint64_t>{1, 4}));
    EXPECT_EQ(lanesSeen(), (std::vector<int>{7}));
}

TEST_F(Lvm2Client, SamplesWaitingBehindARunningConsumerHandOnOnlyTheNewest)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    // Installed in place of the fixture's consumer and before init(). It blocks on sample 1 only,
    // so the sample that follows the release runs straight through.
    client.setLinkLayerShortRangeCallback([&, released](DT_linkLayerShortRange_struct layer) {
        const auto number = *layer.linkLayerShortRange->at(0).linkId->featureNumber;
        {
            // The lock ends with this block, before the wait below, so the mutex is not held while
            // the worker is blocked.
            std::lock_guard<std::mutex> lock(mutex);
            links.push_back(number);
        }
        if (number == 1) {
            entered.set_value();
            released.wait();  // the only worker is held: later samples wait in the event
        }
    });
    bench.service.offer("A");
    client.init();
    bench.idle();
    // Sent directly and not through send(), whose idle() would wait for a worker that the consumer
    // holds until the release.
    bench.service.send("A", kShortRange, testdata::encodeSample(std::vector{shortRange(1)}));
    // Samples 2 and 3 may be sent only once the consumer is inside sample 1; otherwise a later
    // sample could replace 1 in the cache of one.
    entered.get_future().wait();
    bench.service.send("A", kShortRange, testdata::encodeSample(std::vector{shortRange(2)}));
    bench.service.send("A", kShortRange, testdata::encodeSample(std::vector{shortRange(3)}));
    bench.delivered();  // samples 2 and 3 are both stored before the worker is let go
    release.set_value();
    bench.idle();
    EXPECT_EQ(linksSeen(), (std::vector<std::uint64_t>{1, 3}));  // a cache of one sample
}

TEST_F(Lvm2Client, DeinitUnsubscribesBothAndStopsTheSearch)
{
    start();
    client.deinit();
    // Read without an idle() in between, so the unsubscribing has to be complete when deinit()
    // returns.
    EXPECT_EQ(bench.incidentEvents("Field_unsubscribe"), (std::vector<int>{kShortRange, kLaneLayer}));
    bool stopped = false;
    for (const auto& r : bench.sink.records()) {
        stopped = stopped || r.text.find("\"Find_service_stop\"") != std::string::npos;
    }
    EXPECT_TRUE(stopped);
    // A is still offered and still sends; sample 5 must not reach the consumer.
    send(kShortRange, std::vector{shortRange(5)});
    EXPECT_TRUE(linksSeen().empty());
}

// No instance is offered, so there is no proxy and the unsubscribing lambda has nothing to run on.
TEST_F(Lvm2Client, DeinitBeforeTheServiceIsFoundOnlyStopsTheSearch)
{
    client.init();
    bench.idle();
    client.deinit();
    EXPECT_TRUE(bench.incidentEvents("Field_unsubscribe").empty());
}

}  // namespace
}  // namespace lvm2Client
