/*
 * Checks the Positioning writers against fixed bytes, against the tag tables and against the TLV
 * reader. Small helpers build records with one or two members set, while the shared full record
 * sets all of them, so both sparse and complete records are covered. Payload tests go through the
 * field writer and see the length fields; member tests call the member writer directly and see
 * only tags and values. The last test covers the JSON trace, where the counter runs on from one
 * traced value to the next.
 */
#include "PositioningRecords.h"

#include "xog/services/positioning/datatypes/PositioningSerializers.h"

#include "xog/services/common/tlv/TlvDeserialize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace positioning_test {
namespace {

using namespace xog::services::positioning::datatypes;
using Bytes = std::vector<std::uint8_t>;

/// The one SOME/IP payload of a field value.
template <typename S>
Bytes payloadOf(const std::vector<S>& value)
{
    const auto payloads = serializeFieldValue({kSomeIpKind}, value);
    EXPECT_EQ(payloads.size(), 1u);
    // A failed EXPECT does not stop the test, so the empty case is handled here to keep front()
    // from being called on an empty vector.
    return payloads.empty() ? Bytes{} : payloads.front().bytes();
}

// Only the two time members are present, which gives 12 member bytes: two tags of 2 bytes and two
// values of 4.
DT_positions_struct timeOnly(std::uint32_t s, std::uint32_t n)
{
    DT_positions_struct p;
    p.preciseLocalTimeSeconds = s;
    p.preciseLocalTimeNanoseconds = n;
    return p;
}

// Sets the member even when the value is 0, because a present zero is written and an absent member
// is not.
DT_posMapInfo_struct linkIdUpperOnly(std::uint32_t value)
{
    DT_posMapInfo_struct m;
    m.linkIdUpper = value;
    return m;
}

// One row of the byte table; the name is printed when the comparison fails.
struct BytesCase {
    const char* name;
    Bytes actual;
    Bytes expected;
};

TEST(PositioningSerializers, WireBytes)
{
    DT_positions_struct latitude;
    latitude.latitude = 52.0;
    DT_posMapInfo_struct flagTrue;
    flagTrue.mapInfoFlag1 = true;
    DT_posMapInfo_struct flagFalse;
    flagFalse.mapInfoFlag1 = false;
    DT_posMapInfo_struct road;
    road.roadStatus = RoadStatus{2};
    // The member writer appends to the given buffer and adds no length field, so the expected
    // bytes of these three cases begin with a tag.
    Bytes latitudeMembers;
    serializeMembers(latitude, latitudeMembers);
    Bytes flagTrueMembers;
    serializeMembers(flagTrue, flagTrueMembers);
    Bytes flagFalseMembers;
    serializeMembers(flagFalse, flagFalseMembers);

    // In the payload rows the first 4 bytes are the array length and the next 4 the element
    // length. The first row has 0x10 = 16, made of 4 bytes of element length and 0x0C = 12 bytes
    // of members. Its tags 0x2022 and 0x2023 are wire type 2 with data IDs 34 and 35. An element
    // without members still takes its 4 length bytes, whereas an empty vector has only the array
    // length.
    const std::vector<BytesCase> cases = {
        {"init's positions placeholder", payloadOf(Positions{timeOnly(1700000000u, 123456000u)}),
         {0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x0C, 0x20, 0x22, 0x65, 0x53, 0xF1, 0x00, 0x20, 0x23, 0x07,
          0x5B, 0xCA, 0x00}},
        {"map-info placeholder", payloadOf(PosMapInfos{linkIdUpperOnly(0)}),
         {0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x06, 0x20, 0x04, 0x00, 0x00, 0x00, 0x00}},
        {"latitude 52.0", latitudeMembers, {0x30, 0x02, 0x40, 0x4A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"mapInfoFlag1 true", flagTrueMembers, {0x00, 0x01, 0x01}},
        {"mapInfoFlag1 false", flagFalseMembers, {0x00, 0x01, 0x00}},
        {"roadStatus only", payloadOf(PosMapInfos{road}),
         {0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x06, 0x20, 0x12, 0x00, 0x00, 0x00, 0x02}},
        {"all-absent element", payloadOf(Positions{DT_positions_struct{}}),
         {0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}},
        {"empty positions", payloadOf(Positions{}), {0x00, 0x00, 0x00, 0x00}},
        {"empty map info", payloadOf(PosMapInfos{}), {0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(PositioningSerializers, TagTablesFollowTheDataIds)
{
    const auto positions = positionsTagTable();
    const auto mapInfo = posMapInfoTagTable();
    ASSERT_EQ(positions.size(), 36u);
    ASSERT_EQ(mapInfo.size(), 29u);
    // A tag holds the wire type above the 12 bits of the data ID: type 3 with ID 2 is 0x3002, and
    // type 2 with ID 35 is 0x2023.
    EXPECT_EQ(xog::services::common::tlv::tagValue(positions.begin()[2]), 0x3002);
    EXPECT_EQ(xog::services::common::tlv::tagValue(positions.begin()[35]), 0x2023);
    EXPECT_EQ(xog::services::common::tlv::tagValue(mapInfo.begin()[1]), 0x0001);
    EXPECT_EQ(xog::services::common::tlv::tagValue(mapInfo.begin()[5]), 0x3005);
    EXPECT_EQ(xog::services::common::tlv::tagValue(mapInfo.begin()[28]), 0x201C);
    // Catches a row that was moved or inserted without renumbering, which the few tags compared
    // above could miss.
    for (std::size_t id = 0; id < positions.size(); ++id) {
        EXPECT_EQ(xog::services::common::tlv::dataId(positions.begin()[id]), id);
    }
    for (std::size_t id = 0; id < mapInfo.size(); ++id) {
        EXPECT_EQ(xog::services::common::tlv::dataId(mapInfo.begin()[id]), id);
    }
}

TEST(PositioningSerializers, EveryMemberPresentTakesItsFullWidth)
{
    const auto positions = fullRecord<DT_positions_struct>();
    const auto mapInfo = fullRecord<DT_posMapInfo_struct>();
    // 34 members of 2 + 4 bytes and two doubles of 2 + 8 bytes: 204 + 20 = 224.
    EXPECT_EQ(computeSerializedSize(positions), 224u);
    EXPECT_EQ(computeSerializedSize(mapInfo), 157u);
    EXPECT_EQ(payloadOf(Positions{positions}).size(), 4u + 4u + 224u);
    // The array length occurs once and the element length once per element: 4 + 2 * 161 = 326
    // bytes.
    EXPECT_EQ(payloadOf(PosMapInfos{mapInfo, mapInfo}).size(), 4u + 2u * (4u + 157u));
    Bytes members;
    serializeMembers(positions, members);
    EXPECT_EQ(members.size(), 224u);
}

TEST(PositioningSerializers, OnePayloadPerSomeIpKind)
{
    const Positions value{timeOnly(1, 2)};
    // Kind 0 is the SOME/IP kind; listing it twice must give two payloads with the same bytes.
    const auto two = serializeFieldValue({0, 0}, value);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].bytes(), two[1].bytes());
    EXPECT_TRUE(serializeFieldValue({1}, value).empty());
    EXPECT_EQ(serializeFieldValue({1, 0}, value).size(), 1u);
}

TEST(PositioningSerializers, TheReaderReadsBackWhatWasWritten)
{
    const auto positions = fullRecord<DT_positions_struct>();
    const auto mapInfo = fullRecord<DT_posMapInfo_struct>();
    // A full, a sparse and an empty element in one payload make the reader rely on each element's
    // own length to find the next one.
    const Bytes positionsPayload = payloadOf(Positions{positions, timeOnly(7, 8), DT_positions_struct{}});
    const auto readPositions = xog::services::common::tlv::decodeVector<DT_positions_struct>(positionsPayload);
    ASSERT_EQ(readPositions.size(), 3u);
    EXPECT_EQ(*readPositions[0].latitude, *positions.latitude);
    EXPECT_EQ(*readPositions[0].positionStatus32, *positions.positionStatus32);
    EXPECT_EQ(*readPositions[1].preciseLocalTimeNanoseconds, 8u);
    EXPECT_FALSE(readPositions[1].latitude.has_value());
    // Writing the decoded records again compares all members at once, beyond the few read back
    // individually above.
    EXPECT_EQ(payloadOf(readPositions), positionsPayload);

    const Bytes mapInfoPayload = payloadOf(PosMapInfos{mapInfo});
    const auto readMapInfo = xog::services::common::tlv::decodeVector<DT_posMapInfo_struct>(mapInfoPayload);
    ASSERT_EQ(readMapInfo.size(), 1u);
    EXPECT_EQ(*readMapInfo[0].mapInfoFlag24, true);
    EXPECT_EQ(*readMapInfo[0].mapInfoDistance, *mapInfo.mapInfoDistance);
    EXPECT_EQ(payloadOf(readMapInfo), mapInfoPayload);
}

// Keys begin with the data ID plus 1, so latitude with ID 2 is found under "3_". Absent members
// keep their three keys, with null as the value.
TEST(PositioningSerializers, TraceHasThreeKeysPerMemberNumberedFromOneInEveryElement)
{
    DT_positions_struct first;
    first.positionType = PositionType::MapMatched;
    first.messageCounter = 7;
    first.latitude = 52.5;
    first.heading = 1.5f;
    DT_positions_struct second;
    // The largest 32-bit value shows that the trace keeps enumerations unsigned: a signed 32-bit
    // conversion would give -1 instead of 4294967295.
    second.positionStatus26 = PositionStatus26{0xFFFFFFFFu};
    nlohmann::json data = nlohmann::json::object();
    std::uint64_t counter = 1;
    traceFieldValue(counter, data, Positions{first, second});
    EXPECT_EQ(counter, 2u);
    ASSERT_TRUE(data.contains("1_vector"));
    const auto& elements = data["1_vector"];
    ASSERT_EQ(elements.size(), 2u);
    // 108 keys in both elements, although the first has four members set and the second only one.
    EXPECT_EQ(elements[0].size(), 3u * 36u);
    EXPECT_EQ(elements[1].size(), 3u * 36u);
    EXPECT_EQ(elements[0]["1_1WireType"], 2);
    EXPECT_EQ(elements[0]["1_2DataID"], 0u);
    EXPECT_EQ(elements[0]["1_3optional"], 2);
    EXPECT_TRUE(elements[0]["2_3optional"].is_number_unsigned());
    EXPECT_EQ(elements[0]["3_1WireType"], 3);
    EXPECT_EQ(elements[0]["3_3optional"], 52.5);
    EXPECT_TRUE(elements[0]["8_3optional"].is_number_float());
    EXPECT_TRUE(elements[0]["4_3optional"].is_null());
    EXPECT_TRUE(elements[1]["1_3optional"].is_null());
    EXPECT_EQ(elements[1]["27_2DataID"], 26u);
    EXPECT_EQ(elements[1]["27_3optional"], 4294967295LL);
    EXPECT_EQ(elements[1]["36_2DataID"], 35u);

    DT_posMapInfo_struct info;
    // A present false must be traced as false and not as null.
    info.mapInfoFlag1 = false;
    nlohmann::json mapData = nlohmann::json::object();
    // The counter is still 2 from the positions trace, hence the key "2_vector" in a fresh JSON
    // object.
    traceFieldValue(counter, mapData, PosMapInfos{info});
    ASSERT_TRUE(mapData.contains("2_vector"));
    EXPECT_EQ(mapData["2_vector"][0].size(), 3u * 29u);
    EXPECT_EQ(mapData["2_vector"][0]["2_1WireType"], 0);
    EXPECT_EQ(mapData["2_vector"][0]["2_3optional"], false);
}

}  // namespace
}  // namespace positioning_test
