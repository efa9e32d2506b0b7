// The visual-odometry record types: their tag tables, event indices and the
// decoding of visual-position payloads.
#include "xog/services/visualodometry/datatypes/VisualOdometryTags.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvErrors.h"
#include "xog/services/common/tlv/test/TlvBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace xog::services::visualodometry::datatypes {
namespace {

using namespace tlvtest;
namespace errors = tlv::errors;

TEST(VisualOdometryTypes, VisualPositionsTable)
{
    const tlv::TagList tags = visualPositionsTags();
    // Ids 0 to 33 are 34 numbers, less the unused 23 and 24.
    ASSERT_EQ(tags.size(), 32u);
    std::vector<unsigned> ids;
    std::vector<unsigned> wide;
    for (const tlv::Tag& t : tags) {
        ids.push_back(tlv::dataId(t));
        EXPECT_TRUE(tlv::wireType(t) == 2 || tlv::wireType(t) == 3) << tlv::tagValue(t);
        if (tlv::wireType(t) == 3) {
            wide.push_back(tlv::tagValue(t));
        }
    }
    std::vector<unsigned> expected;
    for (unsigned id = 0; id <= 33; ++id) {
        if (id != 23 && id != 24) {
            expected.push_back(id);
        }
    }
    EXPECT_EQ(ids, expected);
    // 0x301E is wire type 3 with id 30, and 0x3020 wire type 3 with id 32; these are the two
    // 64-bit members.
    EXPECT_EQ(wide, (std::vector<unsigned>{0x301E, 0x3020}));
    // Index 28 and not 30, since the two ids left out move the later rows forward by two.
    EXPECT_EQ(tags.begin()[28][0],
              0x30);  // member 29: data id 30, high byte first
    EXPECT_EQ(tags.begin()[28][1], 0x1E);
    // Compares where the lists begin, not what they hold: a second call has to return the same
    // table, not a new copy.
    EXPECT_EQ(visualPositionsTags().begin(), tags.begin());
}

TEST(VisualOdometryTypes, AnchorPointsTable)
{
    const tlv::TagList tags = anchorPointsTags();
    ASSERT_EQ(tags.size(), 60u);
    // Counting up from wire type 2 with id 0 checks wire type, order and the absence of gaps in
    // one go.
    unsigned expected = 0x2000;
    for (const tlv::Tag& t : tags) {
        EXPECT_EQ(tlv::tagValue(t), expected++);
    }
    EXPECT_EQ(kAnchorPointsEventIndex, 0);
    EXPECT_EQ(kVisualPositionsEventIndex, 1);
}

using Positions = std::vector<DT_visualPositions_struct>;

Positions decode(const Bytes& bytes)
{
    return tlv::decodeVector<DT_visualPositions_struct>(bytes);
}

TEST(VisualOdometryTypes, MembersAfterTheirTurnStayAbsent)
{
    // Ids 7, 5 and 21 in this order. Once latitude (7) is read, heading (5) is past its turn, and
    // it also keeps longitude (21) behind it from being read.
    const Bytes body =
        cat({m32(0x2007, floatBits(48.25f)), m32(0x2005, floatBits(90.0f)), m32(0x2015, floatBits(11.5f))});
    // The second record shows that decoding picks up at the right byte after the part of the first
    // that was not read.
    const Positions p = decode(payload({element(body), element(m32(0x2000, 1))}));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(*p[0].latitude, 48.25f);
    EXPECT_FALSE(p[0].heading || p[0].longitude || p[0].enum0 || p[0].latitudeValueType);
    EXPECT_TRUE(p[1].enum0);  // the rest of the record was skipped through its length
}

TEST(VisualOdometryTypes, DataIds23And24AreSkipped)
{
    // Tags 0x2017 and 0x2018 sit between known neighbours, so the members behind them show that
    // both were passed over with their four bytes.
    const Bytes body = cat({m32(0x2016, 4), m32(0x2017, 1), m32(0x2018, 2), m32(0x2019, 3), m64(0x301E, 1234567),
                            m32(0x201F, 4), m64(0x3020, 0xFFFFFFFFFFFFFFFFu)});
    const Positions p = decode(payload({element(body)}));
    // at() throws if no record was decoded, which makes the plain p[0] below valid.
    EXPECT_EQ(static_cast<std::uint32_t>(*p.at(0).longitudeValueType), 4u);
    EXPECT_EQ(static_cast<std::uint32_t>(*p[0].enum25), 3u);
    EXPECT_EQ(*p[0].timestamp, 1234567u);
    EXPECT_EQ(static_cast<std::uint32_t>(*p[0].timestampValueType), 4u);
    EXPECT_EQ(*p[0].value32, 0xFFFFFFFFFFFFFFFFu);
}

TEST(VisualOdometryTypes, SignedAndUnsignedValues)
{
    // The same four bytes go to a signed and an unsigned member, so only the member type can make
    // the results differ.
    const Positions p = decode(payload({element(cat({m32(0x2001, 0xFFFFFFFEu), m32(0x2003, 0xFFFFFFFEu)}))}));
    EXPECT_EQ(*p.at(0).value1, -2);
    EXPECT_EQ(*p[0].value3, 0xFFFFFFFEu);
}

TEST(VisualOdometryTypes, RecordLengthAroundOneMember)
{
    // A record of one 4-byte member: length 6 holds tag and value.
    const Positions fits = decode(cat({be32(10), be32(6), m32(0x2000, 9)}));
    EXPECT_EQ(static_cast<std::uint32_t>(*fits.at(0).enum0), 9u);

    struct RefusedCase {
        std::string name;
        Bytes payload;
        std::string text;
    };
    // A whole record here is a 4-byte length, a 2-byte tag and a 4-byte value, so the outer length
    // is 10 and the record length 6. Length 5 cuts into the value, and length 7 runs one byte past
    // the outer end. The timestamp case supplies four of the eight bytes that wire type 3 needs.
    const std::vector<RefusedCase> cases = {
        {"record length 5, the sixth byte inside the payload", cat({be32(10), be32(5), m32(0x2000, 9)}),
         errors::kRecordTooSmall},
        {"data id 30 of wire type 2", payload({element(m32(0x201E, 1))}), errors::kInvalidWireType},
        {"timestamp cut short", payload({element(cat({be16(0x301E), be32(0)}))}), errors::kReadBeyondEnd},
        {"record beyond the payload", cat({be32(10), be32(7), m32(0x2000, 9)}), errors::kInvalidEndPosition},
    };
    for (const auto& c : cases) {
        // Adds the case name to a failure message, as the cases share the same check lines.
        SCOPED_TRACE(c.name);
        try {
            (void)decode(c.payload);
            // Reached only if decode did not throw; without it a payload that is wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const std::exception& e) {
            // Compares the text, so a refusal for another reason than the expected one also fails.
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

TEST(VisualOdometryTypes, AnchorPointsDecodeEveryMember)
{
    Bytes body;
    // Each member gets its own id as value, so a swapped row would show up as a wrong number.
    for (std::uint16_t id = 0; id < 60; ++id) {
        body = cat({body, m32(static_cast<std::uint16_t>(0x2000 + id), id)});
    }
    const auto points = tlv::decodeVector<DT_anchorPoints_struct>(payload({element(body)}));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(*points[0].value0, 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(*points[0].enum5), 5u);
    // Only presence is checked, because the integer 58 read as float bits is not 58.0.
    EXPECT_TRUE(points[0].value58);
    EXPECT_EQ(static_cast<std::uint32_t>(*points[0].value58ValueType), 59u);
}

}  // namespace
}  // namespace xog::services::visualodometry::datatypes
