// The GNSS client on the binding: its subscriptions, what each field delivers and its stop.
#include "xog/services/gnss/client/gnssClientImpl.h"

#include "xog/services/common/tlv/TlvSerialize.h"

#include "ara/log/capture.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/com/testing/fake_service.h"
#include "vo/com/testing/idle.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gnssClient {
namespace {

namespace tlv = xog::services::common::tlv;
using datatypes::DT_posGnssSatInfos_struct;
using datatypes::DT_positions_struct;
using datatypes::DT_positionsQuality_struct;
using datatypes::PositionType;
using xog::services::gnss::GNSS;

// Runs the client against a fake service and records what its consumers receive. The client is the
// last member and so is destroyed first, while the mutex and the vectors that its consumers use
// still exist.
class GnssClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No trace, no replaced time stamps, and GNSS (type 1) as the wanted kind.
        client.setParameters(false, false, false);
        GnssCallbacks callbacks;
        // Each consumer keeps one number per call, enough to tell which record arrived and how
        // often. The lock guards the vectors that the test body reads as well.
        callbacks.positionsQuality = [this](const DT_positionsQuality_struct& q) {
            std::lock_guard<std::mutex> lock(mutex);
            quality.push_back(q.satsInUse.value_or(0));
        };
        callbacks.posGnssSatInfos = [this](std::vector<DT_posGnssSatInfos_struct> s) {
            std::lock_guard<std::mutex> lock(mutex);
            satellites.push_back(s.size());
        };
        callbacks.positions = [this](const DT_positions_struct& p) {
            std::lock_guard<std::mutex> lock(mutex);
            positions.push_back(p.messageCounter.value_or(0));
        };
        client.setCallbacks(std::move(callbacks));
    }

    // Has to stand between an action and the checks on it, since deliveries do not happen inside
    // init or send.
    void idle() { vo::com::testing::wait_until_idle(); }

    /// The event ids of the field incidents `id`, in order.
    std::vector<std::string> eventIds(const std::string& id) const
    {
        // Works on the plain record text: it takes the run of digits after the key, so
        // "4_event_id":1 gives "1". Records without the quoted id or without the key are skipped.
        std::vector<std::string> ids;
        const std::string key = "\"4_event_id\":";
        for (const auto& r : sink.records()) {
            const auto at = r.text.find(key);
            if (r.text.find("\"" + id + "\"") == std::string::npos || at == std::string::npos) {
                continue;
            }
            const auto digits = r.text.find_first_of("0123456789", at + key.size());
            // When the digits end the text, find_first_not_of returns npos and the length is so
            // large that substr takes everything up to the end.
            ids.push_back(r.text.substr(digits, r.text.find_first_not_of("0123456789", digits) - digits));
        }
        return ids;
    }

    // Unlike eventIds, this needs the id directly behind the "1_id" key, and it also counts
    // incidents that carry no event id.
    std::size_t incidents(const std::string& id) const
    {
        std::size_t n = 0;
        for (const auto& r : sink.records()) {
            n += r.text.find("\"1_id\":\"" + id + "\"") != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // Encodes the sample as a vector, the form in which all three fields carry their records, and
    // sends it from instance "A", so that instance has to be offered first.
    template <typename S>
    void send(std::uint16_t event, const std::vector<S>& sample)
    {
        service.send("A", event, tlv::encodeVector(sample));
    }

    // Declared before the runtime, so that it already captures while the runtime and the client
    // are being built.
    ara::log::testing::CaptureSink sink{ara::log::LogLevel::kDebug};
    std::unique_ptr<vo::com::runtime::Component_singleton> runtime =
        std::make_unique<vo::com::runtime::Component_singleton>("", false, vo::com::testing::one_worker_settings());
    vo::com::testing::Fake_service service{GNSS::kName};
    std::mutex mutex;
    std::vector<std::uint32_t> quality;
    std::vector<std::size_t> satellites;
    std::vector<std::uint32_t> positions;
    gnssClientImpl client;
};

// The type is a raw number, so a test can also pass one that is neither GNSS nor GNSS-DR, such as
// 3. No measured value is set, which leaves the counter as the mark of the record.
DT_positions_struct position(std::uint32_t type, std::uint32_t counter)
{
    DT_positions_struct p;
    p.positionType = static_cast<PositionType>(type);
    p.messageCounter = counter;
    return p;
}

DT_positionsQuality_struct qualityRecord(std::uint32_t satsInUse)
{
    DT_positionsQuality_struct q;
    q.satsInUse = satsInUse;
    return q;
}

// Covers the full path from subscription to consumer, with a different selection rule for each
// field.
TEST_F(GnssClient, SubscribesTheThreeFieldsAndDeliversEach)
{
    service.offer("A");
    client.init();
    idle();
    EXPECT_EQ(sink.count(gnssClientImpl::kContextId, ara::log::LogLevel::kInfo, "enter gnssClientImpl::init()"), 1u);
    // The ids follow the order in which onConnect subscribes: positions, posGnssSatInfos,
    // positionsQuality.
    EXPECT_EQ(eventIds("Field_subscribe"), (std::vector<std::string>{"1", "0", "2"}));

    // Type 1 is wanted, so counter 9 is expected. The type 3 record only fills gaps, and since a
    // counter is already present its 8 is not taken.
    send(GNSS::positions::Notify::kIndex, std::vector<DT_positions_struct>{position(3, 8), position(1, 9)});
    // Twelve records arrive as one call with the whole vector, hence a single entry of 12.
    send(GNSS::posGnssSatInfos::Notify::kIndex, std::vector<DT_posGnssSatInfos_struct>(12));
    // Three records are sent but only the first is handed on, so 5 is expected and neither 6 nor
    // 7.
    send(GNSS::positionsQuality::Notify::kIndex,
         std::vector<DT_positionsQuality_struct>{qualityRecord(5), qualityRecord(6), qualityRecord(7)});
    idle();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(positions, (std::vector<std::uint32_t>{9}));
    EXPECT_EQ(satellites, (std::vector<std::size_t>{12}));
    EXPECT_EQ(quality, (std::vector<std::uint32_t>{5}));
}

TEST_F(GnssClient, EmptySamplesAndRefusedPayloadsDeliverNothing)
{
    service.offer("A");
    client.init();
    idle();
    send(GNSS::positions::Notify::kIndex, std::vector<DT_positions_struct>{});
    send(GNSS::posGnssSatInfos::Notify::kIndex, std::vector<DT_posGnssSatInfos_struct>{});
    // latitude with wire type 2: the whole sample is dropped
    service.send("A", GNSS::positions::Notify::kIndex,
                 {0, 0, 0, 0x10, 0, 0, 0, 0x0C, 0x20, 0x00, 0, 0, 0, 1, 0x20, 0x02, 0, 0, 0, 5});
    idle();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(positions.empty());
    // The consumer would have added a 0 for an empty vector, so an empty list shows that it was
    // not called at all.
    EXPECT_TRUE(satellites.empty());
}

// The closing send uses type 1, which would be delivered while subscribed, so the empty list comes
// from the ended subscription and not from the choice of record.
TEST_F(GnssClient, DeinitUnsubscribesInOrderAndEndsDelivery)
{
    service.offer("A");
    client.init();
    idle();
    client.deinit();
    idle();
    // The same order as the subscriptions, given by the sequence of Unsubscribe calls in deinit.
    EXPECT_EQ(eventIds("Field_unsubscribe"), (std::vector<std::string>{"1", "0", "2"}));
    EXPECT_EQ(incidents("Find_service_stop"), 1u);
    send(GNSS::positions::Notify::kIndex, std::vector<DT_positions_struct>{position(1, 4)});
    idle();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(positions.empty());
}

// The common frame ends a search that never found the service as well.
TEST_F(GnssClient, DeinitWithoutServiceUnsubscribesNothing)
{
    // Nothing is offered, so onConnect does not run and there is no subscription to end; the
    // search itself is still stopped once.
    client.init();
    idle();
    client.deinit();
    idle();
    EXPECT_TRUE(eventIds("Field_unsubscribe").empty());
    EXPECT_EQ(incidents("Find_service_stop"), 1u);
}

}  // namespace
}  // namespace gnssClient
