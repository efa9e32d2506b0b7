// The lane-markings record types: their tag tables, event indices and the
// decoding of lines and scenarios payloads.
#include "xog/services/lanemarkings/datatypes/LaneMarkingsTags.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvErrors.h"
#include "xog/services/common/tlv/test/TlvBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace xog::services::lanemarkings::datatypes {
namespace {

using namespace tlvtest;

// Turns a tag table into plain 16-bit numbers, so that it can be compared with literals.
std::vector<std::uint16_t> values(tlv::TagList tags)
{
    std::vector<std::uint16_t> out;
    for (const tlv::Tag& t : tags) {
        out.push_back(tlv::tagValue(t));
    }
    return out;
}

// The top hex digit is the wire type and the rest the id: 0x300E is the double with id 14, 0x0001
// the flag with id 1.
TEST(LaneMarkingsTypes, TagTablesAndEventIndices)
{
    EXPECT_EQ(values(linesTags()), (std::vector<std::uint16_t>{0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                                                               0x2007, 0x2008, 0x2009, 0x200A, 0x200B, 0x200C, 0x200D,
                                                               0x300E, 0x200F, 0x3010, 0x2011, 0x2012, 0x2013}));
    EXPECT_EQ(values(scenariosTags()),
              (std::vector<std::uint16_t>{0x2000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x2007}));
    EXPECT_EQ(kLinesEventIndex, 0);
    EXPECT_EQ(kScenariosEventIndex, 1);
}

// A flag byte other than 0 or 1 is accepted and masked: 0xFE has its lowest bit clear and gives
// false, 0x03 gives true.
TEST(LaneMarkingsTypes, BoolKeepsTheLowestBitOnly)
{
    struct FlagCase {
        std::uint8_t byte;
        bool value;
    };
    for (const FlagCase c : {FlagCase{0x00, false}, FlagCase{0x01, true}, FlagCase{0x02, false}, FlagCase{0x03, true},
                             FlagCase{0xFE, false}}) {
        const auto decoded = tlv::decodeVector<DT_scenarios_struct>(payload({element(m8(0x0003, c.byte))}));
        // Checks that the flag is present, not its value, before the next line dereferences it.
        // The byte is streamed as an int because a uint8_t would print as a character.
        ASSERT_TRUE(decoded.at(0).flag3) << int{c.byte};
        EXPECT_EQ(*decoded[0].flag3, c.value) << int{c.byte};
        EXPECT_FALSE(decoded[0].flag2 || decoded[0].flag4);
    }
}

// Members are matched by tag and not by position, so the gaps at ids 3 to 6, 9 to 13 and 16 to 17
// leave those members empty without shifting value4, value7 or value9.
TEST(LaneMarkingsTypes, LinesWithMissingMembersKeepTheLaterOnes)
{
    // The floating-point numbers travel as their bit patterns, which is why exact comparison works
    // below, even for 0.001.
    const Bytes body = cat({m32(0x2000, 2), m32(0x2001, floatBits(1.75f)), m32(0x2002, 4),
                            m32(0x2007, floatBits(-0.5f)), m32(0x2008, 4), m64(0x300E, doubleBits(0.001)),
                            m32(0x200F, 4), m32(0x2012, 0xFFFFFFFFu), m32(0x2013, 31)});
    const auto lines = tlv::decodeVector<DT_lines_struct>(payload({element(body)}));
    ASSERT_EQ(lines.size(), 1u);
    const DT_lines_struct& l = lines[0];
    EXPECT_EQ(*l.value1, 1.75f);
    EXPECT_FALSE(l.value2 || l.value2Qualifier || l.value3 || l.value3Qualifier);
    EXPECT_EQ(*l.value4, -0.5f);
    EXPECT_EQ(*l.value7, 0.001);
    EXPECT_EQ(static_cast<std::uint32_t>(*l.value7Qualifier), 4u);
    EXPECT_FALSE(l.value8);
    EXPECT_EQ(*l.value9, 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<std::uint32_t>(*l.category3), 31u);
}

// Tag 0x200E has the id of value7 but announces wire type 2 where the table has 3; the decoder
// must throw and not skip the member as unknown.
TEST(LaneMarkingsTypes, Value7OfWireType2IsRefused)
{
    const Bytes bytes = payload({element(cat({m32(0x2000, 2), m32(0x200E, 0)}))});
    // Caught by hand because the message is checked too, which EXPECT_THROW would not do.
    try {
        (void)tlv::decodeVector<DT_lines_struct>(bytes);
        ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), tlv::errors::kInvalidWireType);
    }
}

}  // namespace
}  // namespace xog::services::lanemarkings::datatypes
