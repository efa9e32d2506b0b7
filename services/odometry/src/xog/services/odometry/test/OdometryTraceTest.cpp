// The trace of a received pose: an absent member is traced as null under its value key.
#include "xog/services/odometry/Odometry.h"

#include "xog/services/common/tlv/test/TlvBytes.h"

#include "ara/log/capture.h"
#include "vo/com/cpp_binding/logger.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace xog::services::odometry {
namespace {

using namespace tlvtest;
using vo::com::cpp_binding::proxy::Event;
using vo::com::cpp_binding::proxy::Received_message;
using Notify = Odometry::pose2D::Notify;

TEST(OdometryTrace, PoseWithoutHeadingTracesNull)
{
    // Must exist before the event receives data, so that it captures the record; it is opened at
    // debug level.
    ara::log::testing::CaptureSink sink{ara::log::LogLevel::kDebug};
    Event<Notify> event{Notify::kIndex, {Odometry::kName, "Odometry_1"}, nullptr};
    // The payload holds IDs 0, 1, 2 and 7. Heading, ID 3, and the three variances are left out.
    event.event_data_received(Received_message{
        0,
        zu::com::runtime::Serialized_payload(payload({element(cat(
            {m64(0x3000, 5000000), m64(0x3001, doubleBits(1.5)), m64(0x3002, doubleBits(2.5)), m32(0x2007, 0)}))}))});
    // Fatal, because the next line reads the first record. It also fixes that one received message
    // gives exactly one trace record.
    ASSERT_EQ(sink.records().size(), 1u);
    const auto doc = nlohmann::json::parse(sink.records()[0].text);
    // 3 is the event index of pose2D.
    EXPECT_EQ(doc["1_incident"]["4_event_id"], 3);
    const auto& element = doc["2_data"]["1_vector"].at(0);
    // Key prefixes count members from 1, so heading with data ID 3 appears under 4. Its value is
    // null, but its wire type and data ID are still traced.
    EXPECT_TRUE(element["4_3optional"].is_null());
    EXPECT_EQ(element["4_1WireType"], 2);
    EXPECT_EQ(element["4_2DataID"], 3);
    EXPECT_EQ(element["2_3optional"], 1.5);
    // Confidence was sent as 0 and must be traced as 0, not null, which keeps a zero value
    // distinct from an absent one.
    EXPECT_EQ(element["8_3optional"], 0);
}

}  // namespace
}  // namespace xog::services::odometry

namespace xog::services::odometry {
namespace {

// Checks the indices through the interface's nested types, which proxies use, rather than through
// the constants of the datatype headers.
TEST(OdometryInterface, SevenEventsAndSevenMethodsInFieldOrder)
{
    EXPECT_EQ(Odometry::kEventCount, 7);
    EXPECT_EQ(Odometry::kMethodCount, 7);
    const std::vector<std::uint16_t> events = {
        Odometry::accelerations::Notify::kIndex, Odometry::additionalVehicleMotionInformations::Notify::kIndex,
        Odometry::angularRates::Notify::kIndex,  Odometry::pose2D::Notify::kIndex,
        Odometry::speeds::Notify::kIndex,        Odometry::velocities::Notify::kIndex,
        Odometry::wheelCorrections::Notify::kIndex};
    EXPECT_EQ(events, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6}));
    // The getter of a field shares its number with the notifier, so the last of seven methods has
    // index 6.
    EXPECT_EQ(Odometry::wheelCorrections::Get::kIndex, 6);
}

}  // namespace
}  // namespace xog::services::odometry
