// The visual-odometry client on a fake VisualOdometry service: the first record of each newest
// visual-positions sample to the consumer; anchor points never subscribed.
#include "xog/services/visualodometry/client/visualOdometryClientImpl.h"

#include "xog/services/common/client/test/ClientTestBench.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace visualOdometryClient {
namespace {

namespace tlv = xog::services::common::tlv;
using namespace datatypes;
using xog::services::visualodometry::VisualOdometry;

// Always sets latitude, which the fixture's callback dereferences without checking.
DT_visualPositions_struct position(float latitude)
{
    DT_visualPositions_struct p;
    p.latitude = latitude;
    p.latitudeValueType = DT_visualPositions_latitudeValueType_enum(4);
    return p;
}

// Holds the fake service, the consumer's results and the client. The client comes last so that it
// is destroyed before the mutex and vector its callback uses.
class VisualOdometryClient : public ::testing::Test {
protected:
    // The consumer is set before init, so it is in place when the first sample arrives; passing
    // false leaves the client's callback empty.
    void start(bool consumer = true)
    {
        if (consumer) {
            client.setVisualPositionsCallback([this](DT_visualPositions_struct p) {
                std::lock_guard<std::mutex> lock(mutex);
                seen.push_back(*p.latitude);
            });
        }
        bench.service.offer("A");
        client.init();
        bench.idle();
    }
    // Waiting after each send lets the client handle a sample before a newer one can take its
    // place in the cache of one.
    void send(std::uint16_t event, const std::vector<DT_visualPositions_struct>& elements)
    {
        bench.service.send("A", event, tlv::encodeVector(elements));
        bench.idle();
    }
    std::vector<float> delivered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

    xog::services::common::testing::ClientTestBench bench{VisualOdometry::kName};
    std::mutex mutex;
    std::vector<float> seen;
    visualOdometryClientImpl client;
};

TEST_F(VisualOdometryClient, InitLogsAndSubscribesVisualPositionsOnly)
{
    start();
    const auto own = bench.records("VODC");
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own[0].text, "enter visualOdometryClientImpl::init()");
    // The list must hold exactly one entry, event index 1, on which the other tests send visual
    // positions; an anchor-point subscription would add a second.
    EXPECT_EQ(bench.incidentEvents("Field_subscribe"), (std::vector<int>{1}));
    client.deinit();
    EXPECT_EQ(bench.incidentEvents("Field_unsubscribe"), (std::vector<int>{1}));
}

TEST_F(VisualOdometryClient, TheFirstRecordOfEachSampleGoesOn)
{
    start();
    // Three samples give two deliveries: 48 from the first, whose other records are dropped,
    // nothing from the empty one, and 51 from the last.
    send(1, {position(48.0f), position(49.0f), position(50.0f)});
    send(1, {});
    send(1, {position(51.0f)});
    EXPECT_EQ(delivered(), (std::vector<float>{48.0f, 51.0f}));
}

TEST_F(VisualOdometryClient, WithoutAConsumerSamplesAreDropped)
{
    start(false);
    send(1, {position(48.0f)});
    EXPECT_TRUE(delivered().empty());
    // Calling an empty std::function throws std::bad_function_call, so the absence of a handler
    // exception shows that the missing consumer was not called.
    EXPECT_TRUE(bench.incidentEvents("Event_receive_handler_exception").empty());
}

}  // namespace
}  // namespace visualOdometryClient
