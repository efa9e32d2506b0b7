// The time-master client on the binding: `times` subscribed on every connection, the first
// record of the newest sample delivered, `timeSettings` never subscribed, and its stop.
#include "xog/services/time/client/TimemasterClientImpl.h"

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

namespace TimemasterClient {
namespace {

namespace tlv = xog::services::common::tlv;
using xog::services::time::Time;
using xog::services::time::datatypes::DT_timeSettings_struct;
using xog::services::time::datatypes::DT_times_struct;
using xog::services::time::datatypes::TimeType;

// Runs the client against a fake service and collects the delivered offsets. The client is
// declared last so that it is destroyed first, while the runtime, the mutex and the vector its
// callback uses still exist.
class TimemasterClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A record without pltOffset is stored as 0, so it would still show up as a delivery. The
        // lock is shared with delivered(), which reads the vector from the test's thread.
        client.setTimesCallback([this](DT_times_struct t) {
            std::lock_guard<std::mutex> lock(mutex);
            offsets.push_back(t.pltOffset.value_or(0));
        });
    }

    void idle() { vo::com::testing::wait_until_idle(); }

    // Counts the captured log records that contain the id as a quoted "1_id" value; the closing
    // quote keeps a longer id with the same beginning from matching.
    std::size_t incidents(const std::string& id) const
    {
        std::size_t n = 0;
        for (const auto& r : sink.records()) {
            n += r.text.find("\"1_id\":\"" + id + "\"") != std::string::npos ? 1 : 0;
        }
        return n;
    }

    std::vector<std::uint64_t> delivered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return offsets;
    }

    static DT_times_struct times(std::uint64_t offset)
    {
        DT_times_struct t;
        t.type = TimeType::Offset;
        t.pltOffset = offset;
        return t;
    }

    ara::log::testing::CaptureSink sink{ara::log::LogLevel::kDebug};
    std::unique_ptr<vo::com::runtime::Component_singleton> runtime =
        std::make_unique<vo::com::runtime::Component_singleton>("", false, vo::com::testing::one_worker_settings());
    vo::com::testing::Fake_service service{Time::kName};
    std::mutex mutex;
    std::vector<std::uint64_t> offsets;
    TimemasterClientImpl client;
};

TEST_F(TimemasterClient, DeliversTheFirstRecordOfEachTimesSample)
{
    service.offer("A");
    client.init();
    idle();
    EXPECT_EQ(sink.count(TimemasterClientImpl::kContextId, ara::log::LogLevel::kInfo,
                         "enter TimemasterClientImpl::init()"),
              1u);
    EXPECT_EQ(incidents("Field_subscribe"), 1u);  // times only

    // Written out by hand: 0x14 (20) bytes follow, holding one element of 0x10 (16) bytes. Tag
    // 0x2000 carries type 2 and tag 0x3002 carries 0x16E360, which is 1500000.
    service.send("A", Time::times::Notify::kIndex,
                 {0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x10, 0x20, 0x00, 0x00, 0x00,
                  0x00, 0x02, 0x30, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x16, 0xE3, 0x60});
    // The subscription caches only the newest sample, so each one has to be handled before the
    // next is sent or it could be replaced.
    idle();
    service.send("A", Time::times::Notify::kIndex, tlv::encodeVector(std::vector<DT_times_struct>{times(7), times(8)}));
    idle();
    // Neither of these may add a delivery: the first sample has no record to pass on, and the
    // second belongs to the field that is not subscribed.
    service.send("A", Time::times::Notify::kIndex, tlv::encodeVector(std::vector<DT_times_struct>{}));
    service.send("A", Time::timeSettings::Notify::kIndex,
                 tlv::encodeVector(std::vector<DT_timeSettings_struct>(1)));
    idle();
    EXPECT_EQ(delivered(), (std::vector<std::uint64_t>{1500000, 7}));
}

TEST_F(TimemasterClient, ReconnectionSubscribesAgainAndDeinitStops)
{
    service.offer("A");
    client.init();
    idle();
    // Withdrawing and repeating the offer makes the client connect a second time, hence two
    // subscriptions below. Only deinit accounts for the single unsubscription.
    service.stop_offer("A");
    idle();
    service.offer("A");
    idle();
    EXPECT_EQ(incidents("Field_subscribe"), 2u);
    client.deinit();
    idle();
    EXPECT_EQ(incidents("Field_unsubscribe"), 1u);
    EXPECT_EQ(incidents("Find_service_stop"), 1u);
    // Sent after deinit while the service is still offered, so the empty result shows that the
    // subscription is gone.
    service.send("A", Time::times::Notify::kIndex, tlv::encodeVector(std::vector<DT_times_struct>{times(9)}));
    idle();
    EXPECT_TRUE(delivered().empty());
}

}  // namespace
}  // namespace TimemasterClient
