// Decoding of received notifications on a binding event: what is stored and counted, and the
// exact trace and error records.
#include "../../tlv/test/TlvTestTypes.h"

#include "xog/services/common/event/EventDecoder.h"
#include "xog/services/common/tlv/TlvErrors.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include "ara/log/capture.h"
#include "vo/com/cpp_binding/logger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tlvtest {
namespace {

using vo::com::cpp_binding::proxy::Event;
using vo::com::cpp_binding::proxy::Received_message;
using zu::com::runtime::Serialized_payload;
using ara::log::LogLevel;
namespace common = xog::services::common;

struct AllNotify {
    using value_type = std::vector<AllKinds>;
    // Shows up in the expected records as "4_event_id":3.
    static constexpr std::uint16_t kIndex = 3;
    static void event_data_received(Event<AllNotify>& event, const Received_message& message)
    {
        common::decodeEvent(event, message);
    }
};

// The common start of each expected record. It closes the incident object but leaves the outer one
// open after a comma, so a test appends "2_data" and ends with two braces, one for the data and
// one for the record.
const std::string kHeader = "{\"1_incident\":{\"1_id\":\"Event_update_rx\",\"2_service_id\":{\"1_id\":\"Service_id\","
                            "\"string\":\"xog::services::probe::Probe\"},\"3_instance_id\":{\"1_id\":\"Instance_id\","
                            "\"2_string\":\"Probe_1\"},\"4_event_id\":3},";

/// The three keys of member n.
std::string keys(int n, int wireType, int dataId, const std::string& value)
{
    // For n = 1, wire type 2 and data id 0 this gives "1_1WireType":2,"1_2DataID":0,"1_3optional":
    // and then the value.
    const std::string p = "\"" + std::to_string(n);
    return p + "_1WireType\":" + std::to_string(wireType) + "," + p + "_2DataID\":" + std::to_string(dataId) + "," +
           p + "_3optional\":" + value;
}

/// An AllKinds element object with the values' texts by member number (1 to 15), keys in byte order.
std::string elementObject(const std::vector<std::string>& values)
{
    const int wireTypes[] = {2, 0, 1, 3, 2, 2, 2, 3, 7, 0, 7, 4, 7, 5, 6};
    std::string out = "{";
    // Keys sort as text, and '0' to '5' come before '_', so "10_" to "15_" precede "1_". The data
    // id is one less than the member number: member 10 has wire type 0 and data id 9.
    for (int n : {10, 11, 12, 13, 14, 15, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        // A size above 1 means that something follows the opening brace, so only the first member
        // goes without a comma.
        out += (out.size() > 1 ? "," : "") + keys(n, wireTypes[n - 1], n - 1, values[static_cast<std::size_t>(n - 1)]);
    }
    return out + "}";
}

class EventDecoder : public ::testing::Test {
protected:
    void receive(const Bytes& bytes, std::uint32_t status = 0)
    {
        event.event_data_received(Received_message{status, Serialized_payload(bytes)});
    }
    void debugOff()
    {
        // Without the reset, the assignment below would build the new sink while the old one still
        // exists.
        sink.reset();
        sink = std::make_unique<ara::log::testing::CaptureSink>(LogLevel::kInfo);
    }
    void receive(const std::vector<AllKinds>& values) { receive(tlv::encodeVector(values)); }

    std::vector<ara::log::testing::Record> binding() const
    {
        std::vector<ara::log::testing::Record> found;
        for (const auto& r : sink->records()) {
            // Keeps to the binding's own log context, so records of other contexts cannot upset
            // the counts.
            if (r.contextId == vo::com::cpp_binding::Logger::kContextId) {
                found.push_back(r);
            }
        }
        return found;
    }

    std::unique_ptr<ara::log::testing::CaptureSink> sink =
        std::make_unique<ara::log::testing::CaptureSink>(LogLevel::kDebug);
    Event<AllNotify> event{AllNotify::kIndex, {"xog::services::probe::Probe", "Probe_1"}, nullptr};
};

TEST_F(EventDecoder, SuccessStoresTheSampleAndTracesItAtDebugLevel)
{
    AllKinds v;
    v.u32 = 1;
    v.flag = true;
    receive(std::vector<AllKinds>{v});

    ASSERT_EQ(event.samples().size(), 1u);
    EXPECT_EQ(*event.samples().front(), std::vector<AllKinds>{v});
    const auto records = binding();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::kDebug);
    std::vector<std::string> values(15, "null");
    // u32 is member 1 and flag member 10, hence slots 0 and 9; the unset members stay null.
    values[0] = "1";
    values[9] = "true";
    EXPECT_EQ(records[0].text, kHeader + "\"2_data\":{\"1_vector\":[" + elementObject(values) + "]}}");
}

TEST_F(EventDecoder, TraceRendersEveryKind)
{
    AllKinds v;
    v.u32 = 0xFFFFFFFFu;
    v.u8 = 200;
    v.u16 = 65535;
    v.u64 = 18446744073709551615u;
    v.i32 = -5;
    v.mode = static_cast<Mode>(0xFFFFFFFFu);
    // A float is written as a double with 15 significant digits, so 0.1f appears as
    // 0.100000001490116.
    v.f = 0.1f;
    v.d = 1.0;
    v.text = "a\"b";
    v.flag = false;
    v.id = std::array<std::uint8_t, 16>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255};
    v.inner = Inner{7, std::nullopt};
    // Set but empty, which must give [] and not the null of an unset member.
    v.inners = std::vector<Inner>{};
    v.bytes = Bytes{1, 2};
    v.numbers = std::vector<std::uint32_t>{3};
    AllKinds floats;
    floats.f = 1.0f;
    // JSON has no NaN, so this member is written as null, just like an unset one. That is why only
    // slot 6 of floatValues is filled below.
    floats.d = std::numeric_limits<double>::quiet_NaN();
    receive(std::vector<AllKinds>{v, floats, AllKinds{}});

    const std::vector<std::string> full{
        "4294967295", "200", "65535", "18446744073709551615", "-5", "4294967295", "0.100000001490116", "1.0",
        "\"a\\\"b\"", "false", "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255]",
        "{\"1_1WireType\":1,\"1_2DataID\":0,\"1_3optional\":7,\"2_1WireType\":0,\"2_2DataID\":1,\"2_3optional\":null}",
        "[]", "[1,2]", "[3]"};
    std::vector<std::string> floatValues(15, "null");
    floatValues[6] = "1.0";
    const auto records = binding();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, kHeader + "\"2_data\":{\"1_vector\":[" + elementObject(full) + "," +
                                   elementObject(floatValues) + "," +
                                   elementObject(std::vector<std::string>(15, "null")) + "]}}");
}

TEST_F(EventDecoder, EmptyVectorIsStoredAndTraced)
{
    receive(Bytes{0, 0, 0, 0});
    ASSERT_EQ(event.samples().size(), 1u);
    EXPECT_TRUE(event.samples().front()->empty());
    ASSERT_EQ(binding().size(), 1u);
    EXPECT_EQ(binding()[0].text, kHeader + "\"2_data\":{\"1_vector\":[]}}");
}

TEST_F(EventDecoder, OtherStatusIsIgnoredWithoutTrace)
{
    // With status 0 the same bytes would be stored, as the test above shows. Here decodeEvent
    // returns before decoding, so nothing is counted either.
    receive(Bytes{0, 0, 0, 0}, 1);
    EXPECT_TRUE(event.empty());
    EXPECT_EQ(event.received_count(), 0u);
    EXPECT_TRUE(binding().empty());
}

TEST_F(EventDecoder, FailureIsTracedAtErrorLevelCountedAndStoresNothing)
{
    // Three bytes cannot hold the four-byte array length.
    receive(Bytes{0, 0, 0});
    // The array length of 10 is right: four bytes of struct length and six of member. The struct
    // length is wrong: it claims 3, while the two-byte tag and the four-byte value need 6.
    receive(cat({be32(10), be32(3), {0x20, 0x00, 0, 0, 0, 7}}));
    EXPECT_TRUE(event.empty());
    EXPECT_EQ(event.received_count(), 0u);
    EXPECT_EQ(event.failed_count(), 2u);
    const auto records = binding();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, LogLevel::kError);
    const std::string header = kHeader.substr(0, kHeader.find("Event_update_rx")) + "Event_deserialize_exception" +
                               kHeader.substr(kHeader.find("Event_update_rx") + 15);
    // 15 is the length of "Event_update_rx", so the header differs from kHeader only in the
    // incident id.
    EXPECT_EQ(records[0].text, header + "\"2_data\":{\"1_string\":\"Read beyond the end of the data buffer\"}}");
    EXPECT_EQ(records[1].text, header + "\"2_data\":{\"1_string\":\"" + tlv::errors::kRecordTooSmall + "\"}}");

    receive(Bytes{0, 0, 0, 0});
    EXPECT_EQ(event.received_count(), 1u) << "the next payload is decoded afresh";
}

TEST_F(EventDecoder, HundredAndFirstSampleDropsTheOldest)
{
    // Spares building 101 trace texts that this test does not look at.
    debugOff();
    for (std::uint32_t i = 0; i < 101; ++i) {
        AllKinds v;
        v.u32 = i;
        receive(std::vector<AllKinds>{v});
    }
    // The buffer holds 100 samples. The values 0 to 100 are one too many, so 0 is dropped, 1
    // becomes the oldest and 100 the newest. The received count still includes the dropped one.
    EXPECT_EQ(event.lost_count(), 1u);
    EXPECT_EQ(event.received_count(), 101u);
    const auto samples = event.samples();
    ASSERT_EQ(samples.size(), 100u);
    EXPECT_EQ(samples.front()->front().u32, 1u);
    EXPECT_EQ(samples.back()->front().u32, 100u);
}

TEST_F(EventDecoder, DebugOffWritesNothing)
{
    debugOff();
    receive(std::vector<AllKinds>{AllKinds{}});
    EXPECT_EQ(event.samples().size(), 1u);
    EXPECT_TRUE(binding().empty());
}

TEST_F(EventDecoder, StringThatIsNoUtf8GivesTheLibraryMessageAndKeepsTheSample)
{
    AllKinds v;
    // The byte 0xFF never occurs in UTF-8, so the decoder accepts the text but the JSON dump
    // fails. decodeEvent traces before it stores and outside its try block, so the trace must keep
    // that exception to itself or the sample would be lost.
    v.text = std::string("\xFF");
    receive(std::vector<AllKinds>{v});
    EXPECT_EQ(event.samples().size(), 1u);
    const auto records = binding();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::kDebug);
    EXPECT_NE(records[0].text.find("invalid UTF-8 byte"), std::string::npos) << records[0].text;
    // The library's message replaces the whole record, so no part of the incident text may be left
    // in it.
    EXPECT_EQ(records[0].text.find("1_incident"), std::string::npos);
}

}  // namespace
}  // namespace tlvtest
