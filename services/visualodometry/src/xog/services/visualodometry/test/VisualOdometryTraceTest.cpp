// The traces of received visual-odometry samples: every member of the table with its wire type,
// data id and value, and the error record of a refused payload.
#include "xog/services/visualodometry/VisualOdometry.h"

#include "xog/services/common/tlv/test/TlvBytes.h"

#include "ara/log/capture.h"
#include "vo/com/cpp_binding/logger.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace xog::services::visualodometry {
namespace {

using namespace tlvtest;
using ara::log::LogLevel;
using vo::com::cpp_binding::proxy::Event;
using vo::com::cpp_binding::proxy::Received_message;
using Notify = VisualOdometry::visualPositions::Notify;

// Feeds raw bytes into an event of the visualPositions field and looks at the log records that the
// binding writes for them.
class VisualOdometryTrace : public ::testing::Test {
protected:
    void receive(const Bytes& bytes)
    {
        event.event_data_received(Received_message{0, zu::com::runtime::Serialized_payload(bytes)});
    }

    // Keeps only the records of the binding's own log context, so that messages from elsewhere do
    // not upset the record counts in the tests.
    std::vector<ara::log::testing::Record> binding() const
    {
        std::vector<ara::log::testing::Record> found;
        for (const auto& r : sink.records()) {
            if (r.contextId == vo::com::cpp_binding::Logger::kContextId) {
                found.push_back(r);
            }
        }
        return found;
    }

    // Declared before event, so it is built first and destroyed last and is there for the event's
    // whole life. The level has to be kDebug, because the sample trace is written at that level.
    ara::log::testing::CaptureSink sink{LogLevel::kDebug};
    Event<Notify> event{Notify::kIndex, {VisualOdometry::kName, "VisualOdometry_1"}, nullptr};
};

TEST_F(VisualOdometryTrace, SampleTraceListsEveryMemberOfTheTable)
{
    // Four of the 32 members are sent; the others are there to show how absent ones are traced.
    receive(payload({element(cat(
        {m32(0x2001, 0xFFFFFFFBu), m32(0x2002, 0xFFFFFFFFu), m32(0x2007, floatBits(48.5f)), m64(0x301E, 1234567)}))}));
    const auto records = binding();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::kDebug);
    const auto doc = nlohmann::json::parse(records[0].text);
    EXPECT_EQ(doc["1_incident"]["1_id"], "Event_update_rx");
    EXPECT_EQ(doc["1_incident"]["4_event_id"], 1);
    const auto& element = doc["2_data"]["1_vector"].at(0);
    // Three entries, wire type, data id and value, for each of the 32 members, including those not
    // sent.
    EXPECT_EQ(element.size(), 96u);
    // The number at the front of a key is the position in the table counted from 1, not the data
    // id. Ids 0 to 22 fill positions 1 to 23, so position 24 holds id 25.
    EXPECT_EQ(element["24_2DataID"], 25);
    EXPECT_EQ(element["29_1WireType"], 3);
    EXPECT_EQ(element["29_2DataID"], 30);
    EXPECT_EQ(element["31_1WireType"], 3);
    EXPECT_EQ(element["31_2DataID"], 32);
    // 0xFFFFFFFB in the signed value1 is -5, while the enum after it is traced as an unsigned
    // number.
    EXPECT_EQ(element["2_3optional"], -5);
    EXPECT_EQ(element["3_3optional"], 4294967295u);
    EXPECT_EQ(element["8_3optional"], 48.5);
    EXPECT_EQ(element["29_3optional"], 1234567);
    // enum0 was not sent: its entry stays in the trace with null as the value.
    EXPECT_TRUE(element["1_3optional"].is_null());
    ASSERT_EQ(event.samples().size(), 1u);
}

TEST_F(VisualOdometryTrace, TruncatedPayloadWritesTheErrorRecordOnly)
{
    // Three bytes are too few even for the 4-byte length at the start of a payload.
    receive(Bytes{0, 0, 0});
    const auto records = binding();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::kError);
    const std::string text = records[0].text;
    // rfind with position 0 can match only at the very start, so this is a starts-with check. The
    // parts between the two checked pieces are left open.
    EXPECT_EQ(text.rfind("{\"1_incident\":{\"1_id\":\"Event_deserialize_exception\",", 0), 0u);
    EXPECT_NE(text.find("\"4_event_id\":1},\"2_data\":{\"1_string\":\"Read beyond the end of the data buffer\"}}"),
              std::string::npos);
    // A refused payload must not leave a partly filled sample behind.
    EXPECT_TRUE(event.samples().empty());
}

}  // namespace
}  // namespace xog::services::visualodometry

namespace xog::services::visualodometry {
namespace {

TEST(VisualOdometryInterface, TwoEventsAndTwoMethods)
{
    // The indices 0 and 1 have to stay below the event count of 2 and agree with the event index
    // constants beside the record types.
    EXPECT_EQ(VisualOdometry::kEventCount, 2);
    EXPECT_EQ(VisualOdometry::kMethodCount, 2);
    EXPECT_EQ(VisualOdometry::anchorPoints::Notify::kIndex, 0);
    EXPECT_EQ(VisualOdometry::visualPositions::Notify::kIndex, 1);
}

}  // namespace
}  // namespace xog::services::visualodometry
