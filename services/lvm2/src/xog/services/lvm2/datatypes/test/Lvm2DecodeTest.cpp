// Decoding of map-data samples: the layer frame, the content forms, absent, unknown and
// out-of-order members, the length checks, and the link and lane layers.
#include "xog/services/lvm2/datatypes/test/Lvm2Bytes.h"
#include "xog/services/lvm2/testing/Lvm2TestData.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvErrors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace xog::services::lvm2::datatypes {
namespace {

using namespace lvm2test;
namespace errors = xog::services::common::tlv::errors;
namespace testdata = xog::services::lvm2::testing;

using Short = DT_linkLayerShortRange_struct;

// From the outside in: 0x7002 is the layer information, the first 0x7000 its `referenceBaseList`,
// the second 0x7000 that list's array, holding one element with two 16-bit values and the 32-bit
// prefix. The entry list, data id 1, is left out on purpose of the checks that expect it absent.
const Bytes kLayerInfoBytes = lv(0x7002, cat({lv(0x7000, lv(0x7000, element(cat({m16(0x1000, 0x1234),
                                                                                     m16(0x1001, 0x5678),
                                                                                     m32(0x2002, 0xAABBCCDD)}))))}));

// The frame in its regular order, 0x7000, 0x7001, 0x7002. The header bytes count up from 0, so the
// last one being 15 shows that all 16 were taken in order.
TEST(Lvm2Frame, HeaderContentAndLayerInfo)
{
    const auto sample = decode<Short>(onePayload(cat({lv(0x7000, headerBytes()), lv(0x7001, Bytes{}), kLayerInfoBytes})));
    ASSERT_EQ(sample.size(), 1u);
    EXPECT_EQ((*sample[0].header)[15], 15);
    ASSERT_TRUE(sample[0].linkLayerShortRange.has_value());
    EXPECT_TRUE(sample[0].linkLayerShortRange->empty());  // content of length 0: present, empty
    const auto& bases = sample[0].layerInfo->referenceBaseList->arrayMember.value();
    ASSERT_EQ(bases.size(), 1u);
    EXPECT_EQ(*bases[0].domainPart0, 0x1234);
    EXPECT_EQ(*bases[0].linkIdPrefix, 0xAABBCCDDu);
    EXPECT_FALSE(sample[0].layerInfo->layerInfoEntryList.has_value());
}

// An element may have no members at all. It still yields a record, and the second element shows
// that reading resumes at the right byte behind it.
TEST(Lvm2Frame, ElementOfLengthZeroHasEveryMemberAbsentAndTheArrayGoesOn)
{
    const auto sample = decode<Short>(payload({element({}), element(lv(0x7000, headerBytes()))}));
    ASSERT_EQ(sample.size(), 2u);
    EXPECT_FALSE(sample[0].header.has_value());
    EXPECT_FALSE(sample[0].linkLayerShortRange.has_value());
    EXPECT_FALSE(sample[0].layerInfo.has_value());
    EXPECT_TRUE(sample[1].header.has_value());
}

TEST(Lvm2Frame, MembersTwoThenOneKeepOnlyLayerInfo)
{
    // The empty 0x7002 moves decoding past the content's entry, so the 0x7001 that follows comes
    // too late and is dropped, although it holds one element. The body of length 0 still makes
    // `layerInfo` present, with both of its lists absent.
    const auto sample = decode<Short>(onePayload(cat({lv(0x7002, Bytes{}), lv(0x7001, element({}))})));
    ASSERT_EQ(sample.size(), 1u);
    EXPECT_FALSE(sample[0].header.has_value());
    EXPECT_FALSE(sample[0].linkLayerShortRange.has_value());
    ASSERT_TRUE(sample[0].layerInfo.has_value());
    EXPECT_FALSE(sample[0].layerInfo->referenceBaseList.has_value());
    EXPECT_FALSE(sample[0].layerInfo->layerInfoEntryList.has_value());
}

TEST(Lvm2Frame, ContentWireTypeSixIsAcceptedAndTwoRefused)
{
    // 0x6001 and 0x7001 share data id 1 and differ in the width of the length field, 2 bytes
    // against 4. The member is matched by its data id, and either width leads to the same content.
    const auto sample = decode<Short>(onePayload(lv2(0x6001, element(m8(0x0000, 3)))));
    ASSERT_EQ(sample[0].linkLayerShortRange->size(), 1u);
    EXPECT_EQ(*(*sample[0].linkLayerShortRange)[0].layerInfoEntryIndex, 3);
    // Data id 1 is known here, so a 32-bit wire type for it is an error. It is not skipped in the
    // way a member with an unknown data id is.
    EXPECT_EQ(failure<Short>(onePayload(m32(0x2001, 0))), errors::kInvalidWireType);
}

TEST(Lvm2Frame, HeaderLongerIsCutShorterFails)
{
    Bytes twenty = headerBytes();
    // The header is now 20 bytes long: 16 fill the array and the 4 bytes of value 99 must be
    // skipped, or the next tag would be read from them.
    twenty.insert(twenty.end(), {99, 99, 99, 99});
    const auto sample = decode<Short>(onePayload(cat({lv(0x7000, twenty), kLayerInfoBytes})));
    EXPECT_EQ((*sample[0].header)[0], 0);
    EXPECT_EQ((*sample[0].header)[15], 15);
    EXPECT_TRUE(sample[0].layerInfo.has_value());  // read behind the skipped tail
    const Bytes header = headerBytes();
    const Bytes twelve(header.begin(), header.begin() + 12);
    // With 12 bytes the array cannot be filled, and the whole decoding fails instead of leaving
    // the header partly set.
    EXPECT_EQ(failure<Short>(onePayload(cat({lv(0x7000, twelve), kLayerInfoBytes}))), errors::kRecordTooSmall);
}

TEST(Lvm2Frame, SecondElementPastThePayloadFailsTheSample)
{
    Bytes bytes = payload({element(lv(0x7000, headerBytes())), element(lv(0x7000, headerBytes()))});
    // Cuts 4 bytes off the last header. Without the correction on the next line the array length
    // itself would run past the payload, and the test would not reach the check of the element's
    // end.
    bytes.resize(bytes.size() - 4);
    // Byte 3 is the lowest byte of the big-endian array length. Two header members of 2 + 4 + 16 =
    // 22 bytes put it above 4, so the subtraction needs no borrow.
    bytes[3] = static_cast<std::uint8_t>(bytes[3] - 4);  // the array length fits; the element does not
    EXPECT_EQ(failure<Short>(bytes), errors::kInvalidEndPosition);
}

TEST(Lvm2Frame, UnknownMemberBetweenContentAndLayerInfoIsSkipped)
{
    // The unknown member has data id 3, higher than the 2 of `layerInfo`. That the latter is still
    // read shows that an unknown id is passed over without moving the position in the table.
    const auto sample = decode<Short>(onePayload(cat({lv(0x7001, Bytes{}), m64(0x3003, 1), kLayerInfoBytes})));
    EXPECT_TRUE(sample[0].linkLayerShortRange.has_value());
    EXPECT_TRUE(sample[0].layerInfo.has_value());
}

TEST(Lvm2Content, OtherLayerFormsDecode)
{
    // ego position: one struct without a length field of its own
    const auto ego = decode<DT_egoPositionLayer_struct>(onePayload(lv(0x7001, cat({m8(0x0001, 1), m32(0x2004, 0)}))));
    EXPECT_TRUE(*ego[0].egoPositionLayer->flag1);
    EXPECT_EQ(*ego[0].egoPositionLayer->float4, 0.0f);
    // dynamic content: a list wrapped twice; the inner level may be absent
    const auto dyn = decode<DT_dynamicContentLayer_struct>(
        onePayload(lv(0x7001, lv(0x7000, lv(0x7000, cat({element({}), element({})}))))));
    // The three nested tags are the content (0x7001), its list struct (0x7000) and that list's
    // array (0x7000). The two empty elements count as records.
    EXPECT_EQ(dyn[0].dynamicContentLayer->dynamicContentList->arrayMember->size(), 2u);
    const auto shallow = decode<DT_dynamicContentLayer_struct>(onePayload(lv(0x7001, lv(0x7000, Bytes{}))));
    ASSERT_TRUE(shallow[0].dynamicContentLayer->dynamicContentList.has_value());
    // Here the body of the list struct has length 0, so the struct is present and its array is
    // not. This differs from an array of length 0, which would be a present, empty vector.
    EXPECT_FALSE(shallow[0].dynamicContentLayer->dynamicContentList->arrayMember.has_value());
    // records arrays
    const auto lanes = decode<DT_laneLayer_struct>(onePayload(lv(0x7001, cat({element({}), element(m8(0x0005, 9))}))));
    // The first link group is an element of length 0 and keeps its place, so the group with
    // `byte5` is at index 1.
    ASSERT_EQ(lanes[0].linkGroups->size(), 2u);
    EXPECT_EQ(*(*lanes[0].linkGroups)[1].byte5, 9);
    // An array without elements is a valid sample of no records, not a failure.
    EXPECT_TRUE(decode<Short>(payload({})).empty());
}

TEST(Lvm2Content, WrapperWithoutArrayMemberAndEnumBoxWithoutValue)
{
    // The link holds an empty `startNodeLinks` (0x7001), an empty `enum3` (0x7003) and a
    // `direction` (0x7006) whose inner value is 2. An empty body makes a struct present without
    // giving it a value, so the tests below check the outer and the inner optional separately.
    const Bytes link = element(cat({lv(0x7001, Bytes{}), lv(0x7003, Bytes{}), lv(0x7006, m32(0x2000, 2))}));
    const auto sample = decode<Short>(onePayload(lv(0x7001, link)));
    const DT_link_struct& l = sample[0].linkLayerShortRange->at(0);
    ASSERT_TRUE(l.startNodeLinks.has_value());
    EXPECT_FALSE(l.startNodeLinks->arrayMember.has_value());
    ASSERT_TRUE(l.enum3.has_value());
    EXPECT_FALSE(l.enum3->value.has_value());
    EXPECT_EQ(static_cast<std::uint32_t>(*l.direction->value), 2u);
}

TEST(Lvm2Link, FeatureReferenceInDataIdOrderKeepsOnlyTheBaseIndex)
{
    // Ascending data ids are not the order this struct expects: `featureNumber` (0x3001) comes
    // ahead of the base index in its table. Sent after data id 0 it is too late, and the rest of
    // the struct, with `direction`, is skipped along with it.
    const Bytes reference = cat({m8(0x0000, 7), m64(0x3001, 5), m8(0x0002, 1)});
    const auto sample = decode<Short>(onePayload(lv(0x7001, element(lv(0x7004, reference)))));
    const DT_featureReference_struct& id = *sample[0].linkLayerShortRange->at(0).linkId;
    EXPECT_FALSE(id.featureNumber.has_value());
    EXPECT_EQ(*id.referenceBaseIndex, 7);
    EXPECT_FALSE(id.direction.has_value());
}

TEST(Lvm2Link, MemberBeforeAnEarlierOneLeavesTheRestAbsent)
{
    // enum12 before enum7: enum7 and everything after it are skipped with the element's tail
    const Bytes link = cat({lv(0x700C, m32(0x2000, 12)), lv(0x7007, m32(0x2000, 7)), m32(0x2012, 0)});
    const auto sample = decode<Short>(onePayload(lv(0x7001, element(link))));
    const DT_link_struct& l = sample[0].linkLayerShortRange->at(0);
    EXPECT_FALSE(l.enum7.has_value());
    // The enumeration is scoped and declares no enumerators, so the raw number is compared through
    // a cast.
    EXPECT_EQ(static_cast<std::uint32_t>(*l.enum12->value), 12u);
    // `length` (id 18, tag 0x2012) stands behind `enum12` in the table and would be in order by
    // itself. It is absent because the late `enum7` ends the reading of this link.
    EXPECT_FALSE(l.length.has_value());
}

TEST(Lvm2Link, ItemWithDataIdFiveSkipped)
{
    // 0x2005 has no entry in the item's table. Its wire type gives 4 bytes to step over, after
    // which 0x0006 is found as usual.
    const Bytes item = cat({m32(0x2005, 1), m8(0x0006, 6)});
    const Bytes link = lv(0x7008, lv(0x7000, element(item)));
    const auto sample = decode<Short>(onePayload(lv(0x7001, element(link))));
    EXPECT_EQ(*sample[0].linkLayerShortRange->at(0).itemList8->arrayMember->at(0).byte6, 6);
}

TEST(Lvm2Link, StringsKeptByteForByte)
{
    // The text holds 0xFF, which is not valid UTF-8, and a zero byte in the middle, so any
    // conversion or stop at a terminator would show.
    const Bytes entry = cat({lv(0x7000, Bytes{'a', 0xFF, 0, 'b'}), lv(0x7001, Bytes{})});
    const Bytes info = lv(0x7002, lv(0x7001, lv(0x7000, element(entry))));
    const auto sample = decode<Short>(onePayload(info));
    const auto& e = sample[0].layerInfo->layerInfoEntryList->arrayMember->at(0);
    // The explicit length of 4 is needed: built from the literal alone, the expected string would
    // end before the zero byte, after two characters.
    EXPECT_EQ(*e.text0, std::string("a\xFF\0b", 4));
    EXPECT_EQ(*e.text1, "");
}

// Builds the deepest branch of an attribute from the inside out, attribute, value, data,
// conditional value, condition, and then reads each level back.
TEST(Lvm2Link, AttributeWithConditionsDecodesInFull)
{
    // The byte list holds the raw bytes 1 and 2 directly in its array, with no length per element
    // as structs have. The second member sets only the last of the four bytes.
    const Bytes condition = element(cat({lv(0x7000, lv(0x7000, Bytes{1, 2})), lv(0x7001, m8(0x0003, 4))}));
    const Bytes conditional = cat({m32(0x2000, 80), lv(0x7002, lv(0x7000, condition)), m8(0x0003, 1)});
    // `positionFraction` travels as the bit pattern of the float. 0x7001 is the value's `data`,
    // and 0x7003 inside it selects `conditionalValue`.
    const Bytes value = element(cat({m32(0x2000, tlvtest::floatBits(0.5f)), lv(0x7001, lv(0x7003, conditional))}));
    const Bytes attribute = element(cat({m16(0x1001, 200), lv(0x7003, lv(0x7000, value))}));
    // 0x700F is data id 15, the `attributes` of the link.
    const auto sample = decode<Short>(onePayload(lv(0x7001, element(lv(0x700F, lv(0x7000, attribute))))));
    const auto& a = sample[0].linkLayerShortRange->at(0).attributes->arrayMember->at(0);
    EXPECT_EQ(*a.attributeType, 200);
    const auto& v = a.values->arrayMember->at(0);
    EXPECT_EQ(*v.positionFraction, 0.5f);
    const auto& cv = *v.data->conditionalValue;
    EXPECT_EQ(*cv.value, 80u);
    EXPECT_TRUE(*cv.flag3);
    const auto& c = cv.conditions->arrayMember->at(0);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(*c.byteList->arrayMember, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(*c.fourBytes->byte3, 4);
    EXPECT_FALSE(c.fourBytes->byte0.has_value());
}

TEST(Lvm2Link, EncodedLayerReadsBackToTheSameBytes)
{
    // The two links differ in number and in point count, 20 against 2, so a mix-up of elements
    // would show.
    const auto layer = testdata::linkLayer({testdata::link(7, 20), testdata::link(8, 2)});
    const Bytes bytes = testdata::encodeSample(std::vector{layer, layer});
    const auto sample = decode<Short>(bytes);
    ASSERT_EQ(sample.size(), 2u);
    const DT_link_struct& l = sample[0].linkLayerShortRange->at(0);
    EXPECT_EQ(*l.linkId->featureNumber, 7u);
    EXPECT_EQ(l.shapePoints->arrayMember->size(), 20u);
    EXPECT_EQ(*l.attributes->arrayMember->at(0).values->arrayMember->at(1).data->value16, 3);
    // Comparing the bytes covers every member the encoder writes, including those with no check of
    // their own above.
    EXPECT_EQ(testdata::encodeSample(sample), bytes);
    // the long-range layer has the same structure
    const auto longRange = decode<DT_linkLayerLongRange_struct>(bytes);
    // The same bytes decode under the long-range type, since both layers share the link type and
    // the frame. The second layer is checked to show that the whole array was read.
    EXPECT_EQ(longRange[1].linkLayerLongRange->size(), 2u);
}

TEST(Lvm2Lane, MembersWithoutAPlaceAreSkipped)
{
    // 0x2004 has no place in the lane's table and precedes 0x2002, yet `float2` is still read: an
    // unknown id does not count as a step forward. The empty 0x7005 gives an `enum5` without a
    // value.
    const Bytes lane = element(cat({m32(0x2004, 1), m32(0x2002, tlvtest::floatBits(3.0f)), lv(0x7005, Bytes{})}));
    // Data id 5 is the unknown one here, set between two known members so that both sides of the
    // gap are checked.
    const Bytes boundaryElement = element(cat({m8(0x0002, 1), m8(0x0005, 5), m8(0x0007, 7)}));
    const Bytes boundary = element(lv(0x7000, lv(0x7000, boundaryElement)));
    const Bytes group = element(cat({m8(0x0000, 1), lv(0x7001, lv(0x7000, boundary))}));
    // The lanes are data id 2 and the boundary groups data id 3. The second group is an element of
    // length 0, which must appear in the list with its boundaries absent.
    const Bytes linkGroup = element(cat({lv(0x7002, lv(0x7000, lane)), lv(0x7003, lv(0x7000, cat({group, element({})})))}));
    const auto sample = decode<DT_laneLayer_struct>(onePayload(lv(0x7001, linkGroup)));
    const DT_linkGroup_struct& g = sample[0].linkGroups->at(0);
    const DT_lane_struct& l = g.lanes->arrayMember->at(0);
    EXPECT_EQ(*l.float2, 3.0f);
    ASSERT_TRUE(l.enum5.has_value());
    EXPECT_FALSE(l.enum5->value.has_value());
    const auto& groups = *g.boundaryGroups->arrayMember;
    ASSERT_EQ(groups.size(), 2u);
    const auto& e = groups[0].boundaries->arrayMember->at(0).elements->arrayMember->at(0);
    EXPECT_TRUE(*e.flag2);
    EXPECT_EQ(*e.byte7, 7);
    EXPECT_FALSE(groups[1].boundaries.has_value());
}

TEST(Lvm2Lane, LinkGroupMembersZeroTwoOneLoseTheLinkRanges)
{
    // The link ranges (0x7001) come after the lanes (0x7002) and are therefore dropped, although
    // they hold an element. What was read before them stays.
    const Bytes linkGroup = element(cat({lv(0x7000, m8(0x0000, 2)), lv(0x7002, lv(0x7000, Bytes{})),
                                         lv(0x7001, lv(0x7000, element({})))}));
    const auto sample = decode<DT_laneLayer_struct>(onePayload(lv(0x7001, linkGroup)));
    const DT_linkGroup_struct& g = sample[0].linkGroups->at(0);
    EXPECT_EQ(*g.linkReference->referenceBaseIndex, 2);
    // The lanes' array was sent with length 0, so the vector is present and empty and can be
    // dereferenced here.
    EXPECT_TRUE(g.lanes->arrayMember->empty());
    EXPECT_FALSE(g.linkRanges.has_value());
}

}  // namespace
}  // namespace xog::services::lvm2::datatypes
