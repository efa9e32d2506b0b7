// The time master's types on the wire: their tag lists, the payloads they decode into and the
// payloads they refuse whole.
#include "xog/services/time/datatypes/TimeDecoders.h"

#include "xog/services/common/tlv/TlvErrors.h"
#include "xog/services/common/tlv/TlvLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace xog::services::time::datatypes {
namespace {

namespace tlv = common::tlv;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::uint16_t> tagValues(tlv::TagList tags)
{
    std::vector<std::uint16_t> values;
    for (const auto& t : tags) {
        values.push_back(tlv::tagValue(t));
    }
    return values;
}

// A tag value holds the wire type in its top four bits and the member id below: tag(7, 1) becomes
// 0x7001. The lists are compared in layout order, so reordering members in a layout fails here
// too.
TEST(TimeTagLists, FollowTheMemberTables)
{
    EXPECT_EQ(tagValues(tlv::getTagList<DT_times_struct>()),
              (std::vector<std::uint16_t>{0x2000, 0x7001, 0x3002, 0x7003, 0x3004, 0x2005}));
    EXPECT_EQ(tagValues(tlv::getTagList<DT_timeSettings_struct>()),
              (std::vector<std::uint16_t>{0x7000, 0x0001, 0x2002, 0x2003}));
}

// Most significant byte first, whatever the host's byte order: 20 becomes 00 00 00 14.
Bytes be32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Puts a 4-byte length before each element and another before the whole body. One element of 16
// bytes gives a body of 20 and a payload of 24 bytes; an empty list gives just four zero bytes.
Bytes payload(std::initializer_list<Bytes> elements)
{
    Bytes body;
    for (const auto& members : elements) {
        body = join({body, be32(static_cast<std::uint32_t>(members.size())), members});
    }
    return join({be32(static_cast<std::uint32_t>(body.size())), body});
}

// Builds a text member with wire type 7: two tag bytes, a 4-byte length, then the characters
// without a terminator. An empty text is still sent, as six bytes.
Bytes text(std::uint8_t id, const std::string& s)
{
    return join({{0x70, id}, be32(static_cast<std::uint32_t>(s.size())), Bytes(s.begin(), s.end())});
}

// The stated length and the number of bytes sent are separate, so a test can make them disagree.
// The bytes count up from 1, which shows in the result which of them were kept.
Bytes bytes16(std::uint32_t length, std::size_t sent)
{
    Bytes b;
    for (std::size_t i = 0; i < sent; ++i) {
        b.push_back(static_cast<std::uint8_t>(i + 1));
    }
    return join({{0x70, 0x00}, be32(length), b});
}

const Bytes kType2{0x20, 0x00, 0x00, 0x00, 0x00, 0x02};
const Bytes kOffset1500000{0x30, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x16, 0xE3, 0x60};

TEST(TimeDecode, TheTimesExample)
{
    const Bytes bytes{0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x10, 0x20, 0x00, 0x00, 0x00,
                      0x00, 0x02, 0x30, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x16, 0xE3, 0x60};
    // Comparing the hand-written bytes with the helpers' output checks the helpers that the other
    // tests build on.
    EXPECT_EQ(bytes, payload({join({kType2, kOffset1500000})}));
    const auto decoded = decodeTimes(bytes.data(), bytes.size());
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].type, TimeType::Offset);
    EXPECT_EQ(decoded[0].pltOffset, 1500000u);
    EXPECT_FALSE(decoded[0].member1Text || decoded[0].member3Text || decoded[0].member4Value ||
                 decoded[0].member5Value);
}

TEST(TimeDecode, TextsAreCopiedByteForByte)
{
    // The explicit length keeps the trailing zero byte, which a plain C string conversion would
    // drop.
    const std::string withZero("ab\0", 3);
    // Id 6 is not in the layout of DT_times_struct; the decoder has to step over its four value
    // bytes and still read the next element.
    const Bytes unknownId6{0x20, 0x06, 0x00, 0x00, 0x00, 0x09};
    const Bytes bytes = payload({join({kType2, text(1, withZero), text(3, ""), unknownId6}), kOffset1500000});
    const auto decoded = decodeTimes(bytes.data(), bytes.size());
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].member1Text, withZero);
    EXPECT_EQ(decoded[0].member3Text, std::string());
    EXPECT_FALSE(decoded[0].pltOffset.has_value());
    EXPECT_FALSE(decoded[1].type.has_value());
    EXPECT_EQ(decoded[1].pltOffset, 1500000u);
}

// The layout lists this member with wire type 7, yet the member is matched by its id and the wire
// type received decides how the length is read.
TEST(TimeDecode, TextWithWireType5TakesItsLengthFromThatField)
{
    // Wire type 5: a 1-byte length field.
    const Bytes bytes = payload({{0x50, 0x01, 0x02, 'h', 'i'}});
    const auto decoded = decodeTimes(bytes.data(), bytes.size());
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].member1Text, std::string("hi"));
}

TEST(TimeDecode, SettingsBytesKeepSixteenAndTheFlagItsLowestBit)
{
    // The first element sends 20 bytes for a 16-byte array: bytes 1 to 16 are kept and the last
    // four skipped, so the flag after them is still found. Flag 0x02 has its lowest bit clear and
    // reads false; 0x03 reads true.
    const Bytes bytes = payload({join({bytes16(20, 20), {0x00, 0x01, 0x02}}), {0x00, 0x01, 0x03}});
    const auto decoded = decodeTimeSettings(bytes.data(), bytes.size());
    ASSERT_EQ(decoded.size(), 2u);
    ASSERT_TRUE(decoded[0].member0Bytes.has_value());
    EXPECT_EQ((*decoded[0].member0Bytes)[0], 1);
    EXPECT_EQ((*decoded[0].member0Bytes)[15], 16);
    EXPECT_EQ(decoded[0].member1Flag, false);
    EXPECT_EQ(decoded[1].member1Flag, true);
}

// One payload to refuse, the decoder to run on it and the exact exception text expected.
struct RefusedCase {
    const char* name;
    Bytes bytes;
    std::function<void(const Bytes&)> decode;
    std::string text;
};

// These wrappers discard the decoded vector so that both decoders fit the one function type in
// RefusedCase.
void times(const Bytes& b) { decodeTimes(b.data(), b.size()); }
void settings(const Bytes& b) { decodeTimeSettings(b.data(), b.size()); }

TEST(TimeDecode, FaultyPayloadsAreRefusedWhole)
{
    const Bytes offsetAsWireType2{0x20, 0x02, 0x00, 0x16, 0xE3, 0x60};
    // The two short settings arrays differ in what follows them. With length 8 but 16 bytes sent,
    // there is enough data and the stated length is the fault; with 8 sent at the very end,
    // reading 16 would leave the payload, so the other error is expected.
    const std::vector<RefusedCase> cases{
        {"pltOffset with wire type 2", payload({join({kType2, offsetAsWireType2})}), times,
         tlv::errors::kInvalidWireType},
        {"settings bytes of length 8", payload({join({bytes16(8, 16), {0x00, 0x01, 0x01}})}), settings,
         tlv::errors::kRecordTooSmall},
        {"settings bytes at the payload's end", payload({bytes16(8, 8)}), settings, tlv::errors::kReadBeyondEnd},
        {"text longer than the payload", payload({join({{0x70, 0x01}, be32(10), {0x61}})}), times,
         tlv::errors::kReadBeyondEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.decode(c.bytes);
            // Reached only if nothing was thrown. ADD_FAILURE records the failure without leaving
            // the test, so the remaining cases still run.
            ADD_FAILURE() << "decoded";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

}  // namespace
}  // namespace xog::services::time::datatypes
