// The layers that no consumer reads: timezone information, dynamic content, positioning objects,
// ego position and automated parking decode, fail and trace like the link and lane layers.
#include "xog/services/lvm2/Lvm2.h"
#include "xog/services/lvm2/datatypes/test/Lvm2Bytes.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvErrors.h"
#include "xog/services/common/trace/TraceMembers.h"

#include "ara/log/capture.h"
#include "vo/com/cpp_binding/logger.h"
#include "vo/com/cpp_binding/proxy/event.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace xog::services::lvm2::datatypes {
namespace {

using namespace lvm2test;
namespace errors = xog::services::common::tlv::errors;
namespace trace = xog::services::common::trace;

// Writes the number before the index, because the table of the feature reference starts with
// 0x3001; in the opposite order the number would be left unset.
Bytes reference(std::uint8_t index, std::uint64_t number) { return cat({m64(0x3001, number), m8(0x0000, index)}); }
Bytes coordinate(std::uint32_t lon, std::uint32_t lat) { return cat({m32(0x2000, lon), m32(0x2001, lat)}); }

// Layer information with one reference base whose first value is 1. Tests append it behind a
// layer's content to see that decoding goes on after that content.
const Bytes kInfo = lv(0x7002, lv(0x7000, lv(0x7000, element(m16(0x1000, 1)))));
// Holds all seven members of a timezone entry in table order. The first value is the bit pattern
// of -5 in 32 bits, which shows that the member is read as signed.
const Bytes kEntry = cat({m32(0x2000, 0xFFFFFFFBu), m8(0x0001, 1), m16(0x1002, 2), m8(0x0003, 3), m8(0x0004, 4),
                          m8(0x0005, 5), m8(0x0006, 6)});

// Sends raw bytes to the timezone event. As a fixture it is built anew for each test, so samples
// and records start empty, and the sink, declared before the event, outlives it.
class TimezoneEvent : public ::testing::Test {
protected:
    using Notify = Lvm2::timezoneInformation::Notify;
    void receive(const Bytes& bytes, std::uint32_t status = 0)
    {
        event.event_data_received(
            vo::com::cpp_binding::proxy::Received_message{status, zu::com::runtime::Serialized_payload(bytes)});
    }
    std::vector<ara::log::testing::Record> records() const
    {
        std::vector<ara::log::testing::Record> found;
        // Other log contexts are filtered out, so records().at(0) is the first record of the
        // binding itself.
        for (const auto& r : sink.records()) {
            if (r.contextId == vo::com::cpp_binding::Logger::kContextId) {
                found.push_back(r);
            }
        }
        return found;
    }
    ara::log::testing::CaptureSink sink{ara::log::LogLevel::kDebug};
    vo::com::cpp_binding::proxy::Event<Notify> event{Notify::kIndex, {Lvm2::kName, "Lvm2_1"}, nullptr};
};

TEST_F(TimezoneEvent, ResultWordOneChangesNothingAndAnEmptyArrayIsStored)
{
    // The same bytes are sent twice and only the status differs. With 1 nothing is stored or
    // logged, so the record read at the end belongs to the second call.
    receive(payload({}), 1);
    EXPECT_TRUE(event.samples().empty());
    EXPECT_TRUE(records().empty());
    receive(payload({}));
    ASSERT_EQ(event.samples().size(), 1u);
    // An array of length zero is a valid sample: it is stored with no elements instead of being
    // dropped.
    EXPECT_TRUE(event.samples()[0]->empty());
    EXPECT_EQ(nlohmann::json::parse(records().at(0).text)["1_incident"]["4_event_id"], 7);
}

TEST_F(TimezoneEvent, ContentMembersAndTheTailsThatAreSkipped)
{
    Bytes entry30 = kEntry;
    // The length of the entry covers the added 0xEE bytes behind its last member. Decoding has to
    // continue at the end given by that length, not where the last member stopped, or flag3 behind
    // the entry would not be found.
    entry30.resize(30, 0xEE);
    // The first element sends only flag3, the last member of the content, so the three members
    // before it must stay unset. The second leaves out its header, which is accepted too.
    Bytes bytes = payload({element(cat({lv(0x7000, headerBytes()), lv(0x7001, m8(0x0003, 1))})),
                           element(lv(0x7001, cat({lv(0x7001, entry30), m8(0x0003, 0)})))});
    bytes.insert(bytes.end(), {1, 2, 3});  // behind the array: ignored
    receive(bytes);
    ASSERT_EQ(event.samples().size(), 1u);
    const auto& sample = *event.samples()[0];
    ASSERT_EQ(sample.size(), 2u);
    const DT_timezoneContent_struct& first = *sample[0].timezoneInformation;
    EXPECT_TRUE(*first.flag3);
    EXPECT_FALSE(first.enum0.has_value());
    EXPECT_FALSE(first.entry1.has_value());
    EXPECT_FALSE(first.entry2.has_value());
    const DT_timezoneEntry_struct& entry = *sample[1].timezoneInformation->entry1;
    EXPECT_EQ(*entry.value32, -5);
    EXPECT_EQ(*entry.value16, 2);
    EXPECT_EQ(*entry.byte6, 6);
    // This reads a flag that was sent as 0; a member that was not sent would have no value to
    // read.
    EXPECT_FALSE(*sample[1].timezoneInformation->flag3);
}

TEST_F(TimezoneEvent, DroppedSampleCarriesTheTextUnderOneString)
{
    Bytes bytes = payload({element(lv(0x7001, Bytes{})), element(lv(0x7000, headerBytes()))});
    // Two bytes are cut from the end and the array length in byte 3 is lowered by 2 to match. Only
    // the header length of the second element now points past the end, so the array itself is not
    // what fails.
    bytes.resize(bytes.size() - 2);
    bytes[3] = static_cast<std::uint8_t>(bytes[3] - 2);
    receive(bytes);
    EXPECT_TRUE(event.samples().empty());
    const auto doc = nlohmann::json::parse(records().at(0).text);
    EXPECT_EQ(doc["1_incident"]["1_id"], "Event_deserialize_exception");
    EXPECT_EQ(doc["2_data"]["1_string"], errors::kInvalidEndPosition);
}

TEST(DynamicContentLayer, ElementsReferencesByteListsAndConditions)
{
    const Bytes condition = element(lv(0x7002, m32(0x2000, 42)));
    // The flag 1 is followed by a condition list, and that list holds one condition whose only
    // member is the boxed value 42. The constants below wrap this from the inside out, one level
    // per tag.
    const Bytes conditional = lv(0x7004, cat({m8(0x0000, 1), lv(0x7001, lv(0x7000, condition))}));
    const Bytes attribute = element(lv(0x7003, lv(0x7000, element(lv(0x7001, conditional)))));
    // Data id 4 is not in the table of this element, which ends at 3, so the last byte member is
    // skipped without an error. The second byte list is sent with length zero.
    const Bytes full = element(cat({lv(0x7002, lv(0x7000, attribute)),
                                    lv(0x7003, lv(0x7000, cat({element(lv(0x7000, Bytes{1, 2})), element(lv(0x7000, Bytes{}))}))),
                                    m8(0x0004, 4)}));
    const Bytes onlyReference1 = element(lv(0x7001, reference(0, 9)));
    const auto sample = decode<DT_dynamicContentLayer_struct>(
        onePayload(cat({lv(0x7001, lv(0x7000, lv(0x7000, cat({full, onlyReference1})))), kInfo})));
    const auto& elements = *sample[0].dynamicContentLayer->dynamicContentList->arrayMember;
    ASSERT_EQ(elements.size(), 2u);
    const auto& lists = *elements[0].byteLists->arrayMember;
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(*lists[0].arrayMember, (std::vector<std::uint8_t>{1, 2}));
    // A list sent with length zero is present and empty. It must stay distinct from a list that
    // was not sent, which has no value, as the checks on the second element show.
    ASSERT_TRUE(lists[1].arrayMember.has_value());
    EXPECT_TRUE(lists[1].arrayMember->empty());
    const DT_condition_struct& c =
        elements[0].attributes->arrayMember->at(0).values->arrayMember->at(0).data->conditionalFlag->conditions->arrayMember->at(0);
    EXPECT_EQ(static_cast<std::uint32_t>(*c.enum2->value), 42u);
    EXPECT_EQ(*elements[1].reference1->featureNumber, 9u);
    EXPECT_FALSE(elements[1].reference0.has_value());
    EXPECT_FALSE(elements[1].attributes.has_value());
    EXPECT_FALSE(elements[1].byteLists.has_value());
    EXPECT_TRUE(sample[0].layerInfo.has_value());
}

TEST(PositioningObjectsLayer, UnknownDataIdOneAndPartsOutOfOrder)
{
    // The parts arrive as 2, 4, 3, 5. Part 3 comes after part 4 and is past its place, so it is
    // left unset, and enum5 behind it is lost as well although its own place is still ahead.
    const Bytes object = element(cat({lv(0x7002, m16(0x1002, 3)), lv(0x7004, m16(0x1000, 1)),
                                      lv(0x7003, lv(0x7000, m32(0x2000, 1))), lv(0x7005, m32(0x2000, 5))}));
    // Data id 1 is a gap in this table (0, 2, 3). It is sent before, between and after known
    // members and is skipped each time, unlike a known member that comes late, which ends the
    // filling of its structure.
    const Bytes full = element(cat({m8(0x0001, 9), m8(0x0000, 1), m8(0x0001, 9), lv(0x7002, lv(0x7000, object)),
                                    m8(0x0001, 9), lv(0x7003, coordinate(5, 6))}));
    const Bytes bare = element(lv(0x7002, Bytes{}));
    const auto sample = decode<DT_positioningObjectsLayer_struct>(onePayload(lv(0x7001, cat({full, bare}))));
    const auto& elements = *sample[0].positioningObjectsLayer;
    EXPECT_EQ(*elements[0].byte0, 1);
    EXPECT_EQ(*elements[0].point3->latitude, 6);
    const DT_positioningObject_struct& o = elements[0].objects->arrayMember->at(0);
    EXPECT_EQ(*o.part2->value2, 3);
    EXPECT_EQ(*o.part4->value0, 1);
    EXPECT_FALSE(o.part3.has_value());
    EXPECT_FALSE(o.enum5.has_value());
    ASSERT_TRUE(elements[1].objects.has_value());
    // The zero length makes the list structure present, but its only member was never sent, so
    // arrayMember has no value. This differs from an array member sent with length zero.
    EXPECT_FALSE(elements[1].objects->arrayMember.has_value());
    // Data id 2 of part 1 is declared as 0x1002 but sent with wire type 0. A fixed-size member
    // with another wire type fails the whole payload, whereas an unknown data id would only be
    // skipped.
    const Bytes badPart = element(lv(0x7002, lv(0x7000, element(lv(0x7001, m8(0x0002, 1))))));
    EXPECT_EQ(failure<DT_positioningObjectsLayer_struct>(onePayload(lv(0x7001, badPart))), errors::kInvalidWireType);
}

std::vector<unsigned> traceDataIds(const nlohmann::json& object)
{
    std::vector<unsigned> ids;
    // Looks the numbers up one by one from 1 and stops at the first that is missing, so a hole in
    // the numbering shortens the result and fails the comparison. Walking the sorted keys instead
    // would put 10 before 1.
    for (std::size_t n = 1; object.contains(std::to_string(n) + "_2DataID"); ++n) {
        ids.push_back(object[std::to_string(n) + "_2DataID"].get<unsigned>());
    }
    return ids;
}

TEST(PeripheryTraces, DataIdsWithGapsAreNumberedFromOne)
{
    trace::TraceContext element;
    trace::traceMembers(element, DT_positioningObjectsElement_struct{});
    EXPECT_EQ(traceDataIds(element.value), (std::vector<unsigned>{0, 2, 3}));
    trace::TraceContext record;
    trace::traceMembers(record, DT_egoPositionData_struct{});
    EXPECT_EQ(traceDataIds(record.value), (std::vector<unsigned>{0, 2, 3, 5, 6}));
    // The fourth member is data id 5 with tag 0x3005, so number 4 carries wire type 3. Trace
    // numbers follow the position in the table and not the data id.
    EXPECT_EQ(record.value["4_1WireType"], 3);
}

// Floats travel as their 32 bits, hence floatBits. The tag 0x2001 occurs in the coordinate and
// again beside it; each structure has its own data ids, so the two do not clash.
Bytes pointValue() { return cat({lv(0x7000, coordinate(1, 2)), m32(0x2001, tlvtest::floatBits(1.0f))}); }
Bytes egoSample() { return cat({lv(0x7000, pointValue()), m32(0x2002, tlvtest::floatBits(2.0f))}); }

TEST(EgoPositionLayer, RecordMembersAndItems)
{
    // Data ids 1 and 4 are gaps in the table of the record. One is a single byte and the other
    // four bytes, so the decoder must take the size to skip from the wire type to reach value5.
    const Bytes record = cat({lv(0x7000, egoSample()), m8(0x0001, 1), lv(0x7003, pointValue()), m32(0x2004, 1),
                              m64(0x3005, 99)});
    const Bytes item = element(cat({lv(0x7001, lv(0x7000, Bytes{})), m8(0x0002, 2)}));
    const auto sample = decode<DT_egoPositionLayer_struct>(
        onePayload(lv(0x7001, cat({lv(0x7000, record), lv(0x7003, lv(0x7000, item))}))));
    const DT_egoPosition_struct& ego = *sample[0].egoPositionLayer;
    EXPECT_EQ(*ego.positionData->sample0->float2, 2.0f);
    EXPECT_EQ(*ego.positionData->point3->point->longitude, 1);
    EXPECT_EQ(*ego.positionData->value5, 99u);
    const DT_egoItem_struct& i = ego.itemList3->arrayMember->at(0);
    ASSERT_TRUE(i.referenceFlags1->arrayMember.has_value());
    EXPECT_TRUE(i.referenceFlags1->arrayMember->empty());
    EXPECT_EQ(*i.byte2, 2);

    // Sample 2 belongs before point 3 in the table. Sent after it, it is dropped without an error,
    // while the point that came first is kept.
    const Bytes reordered = cat({lv(0x7000, egoSample()), lv(0x7003, pointValue()), lv(0x7002, egoSample())});
    const auto r = decode<DT_egoPositionLayer_struct>(onePayload(lv(0x7001, lv(0x7000, reordered))));
    EXPECT_FALSE(r[0].egoPositionLayer->positionData->sample2.has_value());
    EXPECT_TRUE(r[0].egoPositionLayer->positionData->point3.has_value());

    const auto noContent = decode<DT_egoPositionLayer_struct>(onePayload(cat({lv(0x7000, headerBytes()), kInfo})));
    EXPECT_FALSE(noContent[0].egoPositionLayer.has_value());
    EXPECT_TRUE(noContent[0].layerInfo.has_value());
    // Data id 5 is declared with 64 bits, tag 0x3005, and is sent here with 32, so the payload is
    // refused.
    EXPECT_EQ(failure<DT_egoPositionLayer_struct>(onePayload(lv(0x7001, lv(0x7000, m32(0x2005, 1))))),
              errors::kInvalidWireType);
}

TEST(AutomatedParkingLayer, DeepNestingAndItsEdges)
{
    const Bytes range = element(cat({lv(0x7000, reference(0, 3)), m32(0x2002, tlvtest::floatBits(1.0f))}));
    const Bytes referenceValue = element(cat({lv(0x7000, reference(0, 1)), m32(0x2001, 0)}));
    // Gives the two range lists different sizes, one and two, so that a mix-up of the neighbouring
    // data ids 1 and 2 would show.
    const Bytes item = element(cat({lv(0x7001, lv(0x7000, range)), lv(0x7002, lv(0x7000, cat({range, range}))),
                                    lv(0x7003, lv(0x7001, lv(0x7000, referenceValue)))}));
    // The unknown data id 3 stands before data id 1. Being unknown, it does not move the place in
    // the table, so the enum after it is still decoded.
    const Bytes shape = element(cat({m16(0x1000, 1), m8(0x0003, 3), lv(0x7001, m32(0x2000, 1))}));
    const Bytes sub = element(cat({lv(0x7001, lv(0x7000, item)), lv(0x7006, lv(0x7000, Bytes{})), m8(0x0008, 8),
                                   lv(0x7009, lv(0x7000, shape))}));
    // Here the known data id 2 precedes 1, so the second range list is stored as empty and the
    // first stays unset although it holds a range.
    const Bytes swapped = element(cat({lv(0x7002, lv(0x7000, Bytes{})), lv(0x7001, lv(0x7000, range))}));
    const Bytes feature = element(cat({lv(0x7000, lv(0x7000, sub)), lv(0x7001, lv(0x7000, swapped))}));
    const auto sample = decode<DT_automatedParkingLayer_struct>(onePayload(lv(0x7001, feature)));
    const DT_parkingFeature_struct& f = sample[0].automatedParkingLayer->at(0);
    const DT_parkingSubFeature_struct& s = f.subFeatures0->arrayMember->at(0);
    const DT_parkingLinkRangeItem_struct& i = s.linkRangeItems1->arrayMember->at(0);
    EXPECT_EQ(*i.linkRanges1->arrayMember->at(0).linkReference->featureNumber, 3u);
    EXPECT_EQ(i.linkRanges2->arrayMember->size(), 2u);
    EXPECT_EQ(i.detail3->referenceValues1->arrayMember->size(), 1u);
    ASSERT_TRUE(s.text6->text.has_value());
    EXPECT_TRUE(s.text6->text->empty());
    EXPECT_EQ(*s.byte8, 8);
    EXPECT_EQ(*s.shapeItems9->arrayMember->at(0).value0, 1);
    EXPECT_TRUE(s.shapeItems9->arrayMember->at(0).enum1.has_value());  // after the unknown data id 3
    const DT_parkingLinkRangeItem_struct& late = f.linkRangeItems1->arrayMember->at(0);
    EXPECT_FALSE(late.linkRanges1.has_value());
    EXPECT_TRUE(late.linkRanges2->arrayMember->empty());

    // The layer content is itself an array, so length zero gives a present, empty array and not a
    // missing member.
    EXPECT_TRUE(decode<DT_automatedParkingLayer_struct>(onePayload(lv(0x7001, Bytes{})))[0].automatedParkingLayer->empty());
    // Data id 0 of the shape is declared with 16 bits but sent as one byte. The error arises
    // several levels down and must still reach the caller as the result of the whole payload.
    const Bytes badShape = element(lv(0x7009, lv(0x7000, element(m8(0x0000, 1)))));
    const Bytes bad = element(lv(0x7000, lv(0x7000, badShape)));
    EXPECT_EQ(failure<DT_automatedParkingLayer_struct>(onePayload(lv(0x7001, bad))), errors::kInvalidWireType);
}

}  // namespace
}  // namespace xog::services::lvm2::datatypes
