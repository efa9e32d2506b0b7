// The events of the Lvm2 fields: decode, trace and store a received sample; ignore a status other
// than 0; refuse a bad payload whole with its error record. And the form of the member traces.
#include "xog/services/lvm2/Lvm2.h"
#include "xog/services/lvm2/datatypes/test/Lvm2Bytes.h"

#include "xog/services/common/trace/TraceMembers.h"

#include "ara/log/capture.h"
#include "vo/com/cpp_binding/compact_json.h"
#include "vo/com/cpp_binding/logger.h"
#include "vo/com/cpp_binding/proxy/event.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace xog::services::lvm2 {
namespace {

using namespace lvm2test;
using ara::log::LogLevel;
using vo::com::cpp_binding::compact_dump;
using vo::com::cpp_binding::proxy::Event;
using vo::com::cpp_binding::proxy::Received_message;
namespace trace = xog::services::common::trace;
namespace dt = datatypes;

// Keeps, in captured order, only the records written under the binding's own log context, so that
// the exact counts in the tests do not depend on what other contexts log.
std::vector<ara::log::testing::Record> bindingRecords(const ara::log::testing::CaptureSink& sink)
{
    std::vector<ara::log::testing::Record> found;
    for (const auto& r : sink.records()) {
        if (r.contextId == vo::com::cpp_binding::Logger::kContextId) {
            found.push_back(r);
        }
    }
    return found;
}

// Feeds raw bytes straight into the event of one field and shows what it logged and stored. The
// sink is declared before the event, so it is constructed first and destroyed last; with the two
// swapped, the event would live for a while without it.
template <typename Field>
class Lvm2Event {
public:
    using Notify = typename Field::Notify;
    // Debug is the default because the trace of a received sample is a debug record; at kInfo a
    // good sample leaves no record here.
    explicit Lvm2Event(LogLevel level = LogLevel::kDebug) : sink(level) {}
    void receive(const Bytes& bytes, std::uint32_t status = 0)
    {
        event.event_data_received(Received_message{status, zu::com::runtime::Serialized_payload(bytes)});
    }
    std::vector<ara::log::testing::Record> records() const { return bindingRecords(sink); }

    ara::log::testing::CaptureSink sink;
    Event<Notify> event{Notify::kIndex, {Lvm2::kName, "Lvm2_1"}, nullptr};
};

// The indices are the event ids that appear in the records: 5 for linkLayerShortRange and 3 for
// laneLayer in the tests below. A field inserted in the middle would shift the ids of the fields
// after it.
TEST(Lvm2Interface, EightFieldsInAlphabeticalOrder)
{
    EXPECT_EQ(Lvm2::kEventCount, 8);
    const std::vector<std::uint16_t> indices{
        Lvm2::automatedParkingLayer::Notify::kIndex, Lvm2::dynamicContentLayer::Notify::kIndex,
        Lvm2::egoPositionLayer::Notify::kIndex,      Lvm2::laneLayer::Notify::kIndex,
        Lvm2::linkLayerLongRange::Notify::kIndex,    Lvm2::linkLayerShortRange::Notify::kIndex,
        Lvm2::positioningObjectsLayer::Notify::kIndex, Lvm2::timezoneInformation::Notify::kIndex};
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(Lvm2EventDecode, SampleIsTracedAndStored)
{
    Lvm2Event<Lvm2::linkLayerShortRange> e;
    e.receive(onePayload(lv(0x7000, headerBytes())));
    const auto records = e.records();
    // The fatal check ends the test here if the count differs, before records[0] could be read out
    // of range.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::kDebug);
    const auto doc = nlohmann::json::parse(records[0].text);
    EXPECT_EQ(doc["1_incident"]["1_id"], "Event_update_rx");
    EXPECT_EQ(doc["1_incident"]["4_event_id"], 5);
    // Each member gives three keys under its position counted from one, so data id 0 appears as
    // number 1. Absent members are still listed, with null as their value.
    EXPECT_EQ(compact_dump(doc["2_data"]["1_vector"][0]),
              "{\"1_1WireType\":7,\"1_2DataID\":0,\"1_3optional\":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15],"
              "\"2_1WireType\":7,\"2_2DataID\":1,\"2_3optional\":null,"
              "\"3_1WireType\":7,\"3_2DataID\":2,\"3_3optional\":null}");
    ASSERT_EQ(e.event.samples().size(), 1u);
}

TEST(Lvm2EventDecode, StatusOtherThanZeroIsIgnored)
{
    Lvm2Event<Lvm2::laneLayer> e;
    // The payload is well formed, so only the status 1 can keep it from being stored. An ignored
    // message does not count as failed either.
    e.receive(onePayload({}), 1);
    EXPECT_TRUE(e.records().empty());
    EXPECT_TRUE(e.event.samples().empty());
    EXPECT_EQ(e.event.failed_count(), 0u);
}

TEST(Lvm2EventDecode, RefusedPayloadLeavesOnlyItsErrorRecord)
{
    Lvm2Event<Lvm2::laneLayer> e;
    // the first element decodes; the second one's length runs past the payload
    Bytes overrun = payload({element({}), element(lv(0x7000, headerBytes()))});
    // Cutting the last byte leaves the inner length one too large. Byte 3, the low byte of the
    // array length, is lowered by the same 1, so the outer array still fits the payload and the
    // refusal comes from the second element.
    overrun.resize(overrun.size() - 1);
    overrun[3] = static_cast<std::uint8_t>(overrun[3] - 1);
    e.receive(overrun);
    const auto records = e.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::kError);
    const auto doc = nlohmann::json::parse(records[0].text);
    EXPECT_EQ(doc["1_incident"]["1_id"], "Event_deserialize_exception");
    EXPECT_EQ(doc["1_incident"]["4_event_id"], 3);
    EXPECT_EQ(doc["2_data"]["1_string"], "Deserialization calculated invalid end position.");
    // The first element had already decoded, so an empty store shows that no partial sample is
    // kept.
    EXPECT_TRUE(e.event.samples().empty());
    EXPECT_EQ(e.event.failed_count(), 1u);
}

TEST(Lvm2EventDecode, NoTraceBelowDebug)
{
    Lvm2Event<Lvm2::linkLayerLongRange> e(LogLevel::kInfo);
    e.receive(onePayload({}));
    EXPECT_TRUE(e.records().empty());
    EXPECT_EQ(e.event.samples().size(), 1u);
}

TEST(Lvm2EventDecode, InvalidUtf8TextTracesTheLibraryErrorAndKeepsTheSample)
{
    Lvm2Event<Lvm2::linkLayerShortRange> e;
    // The byte 0xFF cannot occur in UTF-8, so the JSON library throws a type_error when it dumps
    // this text. The text of that error becomes the record, while the stored sample keeps both
    // bytes unchanged.
    const Bytes entry = lv(0x7000, Bytes{'a', 0xFF});
    e.receive(onePayload(lv(0x7002, lv(0x7001, lv(0x7000, element(entry))))));
    const auto records = e.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].text.find("type_error"), std::string::npos) << records[0].text;
    ASSERT_EQ(e.event.samples().size(), 1u);
    EXPECT_EQ(*e.event.samples()[0]->at(0).layerInfo->layerInfoEntryList->arrayMember->at(0).text0, "a\xFF");
}

template <typename S>
std::string dumpOf(const S& value)
{
    trace::TraceContext context;
    trace::traceMembers(context, value);
    return compact_dump(context.value);
}

TEST(Lvm2Trace, FeatureReferenceWithOnlyItsBaseIndex)
{
    Lvm2Event<Lvm2::linkLayerShortRange> e;
    // The table order is 0x3001, 0x0000, 0x0002. Index 7 comes first and moves decoding past
    // 0x3001, so the number 5 arrives too late and stays null. The byte 0x0002 behind it stays
    // null as well.
    e.receive(onePayload(lv(0x7001, element(lv(0x7004, cat({m8(0x0000, 7), m64(0x3001, 5), m8(0x0002, 1)}))))));
    EXPECT_EQ(dumpOf(*e.event.samples()[0]->at(0).linkLayerShortRange->at(0).linkId),
              "{\"1_1WireType\":3,\"1_2DataID\":1,\"1_3optional\":null,\"2_1WireType\":0,\"2_2DataID\":0,"
              "\"2_3optional\":7,\"3_1WireType\":0,\"3_2DataID\":2,\"3_3optional\":null}");
}

TEST(Lvm2Trace, LinkKeysRunTenToNineteenBeforeTwo)
{
    // A default link has no member set, yet wire types and data ids are traced for absent members,
    // so all 19 numbers appear.
    const nlohmann::json link = nlohmann::json::parse(dumpOf(dt::DT_link_struct{}));
    std::vector<std::string> numbers;
    for (const auto& item : link.items()) {
        const std::string n = item.key().substr(0, item.key().find('_'));
        // The three keys of one member are neighbours, so comparing with the last number is enough
        // to list each once. Keys sort as text, and a digit sorts before the underscore: "10_"
        // therefore comes before "1_".
        if (numbers.empty() || numbers.back() != n) {
            numbers.push_back(n);
        }
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "1", "2",
                                                 "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(link["19_2DataID"], 18);
    EXPECT_EQ(link["19_1WireType"], 2);
}

TEST(Lvm2Trace, MemberSentWithWireTypeFiveShowsTheTablesSeven)
{
    Lvm2Event<Lvm2::linkLayerShortRange> e;
    // The tag 0x5004 differs from the table's 0x7004 only in wire type, 5 against 7, which is the
    // width of the length field. The member is matched by data id 4, and the trace prints the wire
    // type of the table, not the received one.
    e.receive(onePayload(lv(0x7001, element(lv1(0x5004, m8(0x0000, 1))))));
    const auto doc = nlohmann::json::parse(e.records().at(0).text);
    const auto& link = doc["2_data"]["1_vector"][0]["2_3optional"][0];
    EXPECT_EQ(link["5_1WireType"], 7);
    EXPECT_EQ(link["5_3optional"]["2_3optional"], 1);
}

}  // namespace
}  // namespace xog::services::lvm2
