// The GNSS service types on the wire: their tag lists, the payloads they decode into and the
// payloads they refuse whole.
#include "xog/services/gnss/datatypes/GnssDecoders.h"
#include "xog/services/gnss/datatypes/GnssEnums.h"

#include "xog/services/common/tlv/TlvErrors.h"
#include "xog/services/common/tlv/TlvLayout.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace xog::services::gnss::datatypes {
namespace {

namespace tlv = common::tlv;
using Bytes = std::vector<std::uint8_t>;

// Reduces tags to plain numbers, so that a whole list can be compared at once and a mismatch
// prints readable values.
std::vector<std::uint16_t> tagValues(tlv::TagList tags)
{
    std::vector<std::uint16_t> values;
    for (const auto& t : tags) {
        values.push_back(tlv::tagValue(t));
    }
    return values;
}

std::vector<std::uint16_t> range(std::uint16_t first, std::uint16_t last)
{
    std::vector<std::uint16_t> values;
    // Both ends are included. The counter is wider than 16 bits, so a last value of 0xFFFF would
    // still end the loop instead of wrapping to 0.
    for (unsigned v = first; v <= last; ++v) {
        values.push_back(static_cast<std::uint16_t>(v));
    }
    return values;
}

std::vector<std::uint16_t> cat(std::initializer_list<std::vector<std::uint16_t>> parts)
{
    std::vector<std::uint16_t> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

TEST(GnssTagLists, FollowTheMemberTables)
{
    // Five tags listed singly and 39 from the range give the 44 members; the two 0x3 tags are the
    // doubles.
    EXPECT_EQ(tagValues(tlv::getTagList<DT_positions_struct>()),
              cat({{0x2000, 0x2001, 0x3002, 0x2003, 0x3004}, range(0x2005, 0x202B)}));
    // The parts hold 9, 1, 13, 10 and 1 tags, 34 in all; those starting with 0x0 are the booleans.
    EXPECT_EQ(tagValues(tlv::getTagList<DT_positionsQuality_struct>()),
              cat({range(0x2000, 0x2008), {0x0009}, range(0x200A, 0x2016), range(0x0017, 0x0020), {0x2021}}));
    EXPECT_EQ(tagValues(tlv::getTagList<DT_posGnssSatInfos_struct>()), range(0x2000, 0x2008));
}

template <typename S>
int presentMembers(const S& s)
{
    // Walks the same member table as the codec, so the count covers each member with a row and
    // needs no change when one is added.
    int count = 0;
    tlv::forEachMember<S>([&](const auto& row, std::size_t) { count += (s.*(row.pointer)).has_value() ? 1 : 0; });
    return count;
}

// Most significant byte first, the byte order of the lengths and values on the wire: 13 becomes 00
// 00 00 0D.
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

/// One element (its struct length and members) wrapped as a whole field payload.
Bytes payload(std::initializer_list<Bytes> elements)
{
    Bytes body;
    for (const auto& members : elements) {
        // Neither length counts its own four bytes. A single six-byte member gives a struct length
        // of 6, a body of 10 and a payload of 14 bytes.
        body = join({body, be32(static_cast<std::uint32_t>(members.size())), members});
    }
    return join({be32(static_cast<std::uint32_t>(body.size())), body});
}

const Bytes kPositionType1{0x20, 0x00, 0x00, 0x00, 0x00, 0x01};
const Bytes kLatitude48{0x30, 0x02, 0x40, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // 48.0
// The value 7 is outside the enumeration on purpose, to show that it is kept.
const Bytes kLatitudeType7{0x20, 0x03, 0x00, 0x00, 0x00, 0x07};
const Bytes kLongitude11{0x30, 0x04, 0x40, 0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // 11.0
// ID 44 is one past the last member of a position. Its wire type 2 still tells the reader to skip
// four bytes.
const Bytes kUnknownId44{0x20, 0x2C, 0x12, 0x34, 0x56, 0x78};

TEST(GnssDecode, QualityWithOnlyAssistedGnssFlag)
{
    // The array length 13 covers the 4-byte struct length and the 9 bytes of members: 6 for the
    // position type and 3 for the flag, a two-byte tag and one byte of value.
    const Bytes bytes{0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x09, 0x20, 0x00, 0x00,
                      0x00, 0x00, 0x01, 0x00, 0x09, 0x01};
    const auto decoded = decodePositionsQuality(bytes.data(), bytes.size());
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].positionType, PositionType::Gnss);
    EXPECT_EQ(decoded[0].isActivatedAssistedGNSS, true);
    EXPECT_EQ(presentMembers(decoded[0]), 2);  // the other 32 are absent
}

TEST(GnssDecode, PositionsKeepValuesAsReceivedAndSkipUnknownMembers)
{
    // The unknown member sits in the middle, so a wrong skip would spoil the latitude companion
    // and the longitude after it.
    const Bytes bytes = payload({join({kPositionType1, kLatitude48, kUnknownId44, kLatitudeType7, kLongitude11})});
    const auto decoded = decodePositions(bytes.data(), bytes.size());
    ASSERT_EQ(decoded.size(), 1u);
    const auto& p = decoded[0];
    EXPECT_EQ(p.positionType, PositionType::Gnss);
    EXPECT_EQ(p.latitude, 48.0);
    EXPECT_EQ(p.latitudeValueType, static_cast<ValueType>(7));  // stored, never judged
    EXPECT_EQ(p.longitude, 11.0);
    EXPECT_EQ(presentMembers(p), 4);
}

TEST(GnssDecode, BooleanIsTheLowestBit)
{
    // Two flags of one byte each: 0x02 has the lowest bit clear and 0x03 has it set, so testing
    // the whole byte for non-zero would fail on the first.
    const Bytes bytes = payload({{0x00, 0x09, 0x02, 0x00, 0x17, 0x03}});
    const auto decoded = decodePositionsQuality(bytes.data(), bytes.size());
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].isActivatedAssistedGNSS, false);
    EXPECT_EQ(decoded[0].qualityFlag23, true);
}

// Leaves satInfoValue4, its companion and some others empty, so the round trip also shows that
// absent members stay absent.
DT_posGnssSatInfos_struct satellite(std::uint32_t i)
{
    DT_posGnssSatInfos_struct s;
    s.satInfoStatus0 = i;
    s.satInfoValue1 = 100 + i;
    s.satInfoValue1ValueType = ValueType::PhysicalValue;
    s.satInfoSystem = i % 11;
    s.satInfoValue7 = 7 * i;
    return s;
}

TEST(GnssDecode, SatelliteVectorsArriveWhole)
{
    // Zero checks that an empty vector is a valid payload, unlike the payload without any bytes
    // refused below. With twelve, the last satellite has i = 11 and its system wraps to 0.
    for (std::uint32_t count : {0u, 1u, 12u}) {
        std::vector<DT_posGnssSatInfos_struct> sent;
        for (std::uint32_t i = 0; i < count; ++i) {
            sent.push_back(satellite(i));
        }
        const Bytes bytes = tlv::encodeVector(sent);
        const auto decoded = decodePosGnssSatInfos(bytes.data(), bytes.size());
        ASSERT_EQ(decoded.size(), count);
        for (std::uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(decoded[i].satInfoValue1, 100 + i);
            EXPECT_EQ(decoded[i].satInfoSystem, i % 11);
            EXPECT_EQ(decoded[i].satInfoValue7, 7 * i);
            EXPECT_FALSE(decoded[i].satInfoValue4.has_value());
        }
    }
}

// One payload that must fail, the decoder to run on it and the exact exception text expected.
struct RefusedCase {
    const char* name;
    Bytes bytes;
    std::function<void(const Bytes&)> decode;
    std::string text;
};

// Drops the decoded vector so that decoders with different return types fit the one function type
// of RefusedCase.
void positions(const Bytes& b) { decodePositions(b.data(), b.size()); }
void quality(const Bytes& b) { decodePositionsQuality(b.data(), b.size()); }

TEST(GnssDecode, FaultyPayloadsAreRefusedWhole)
{
    const Bytes latitudeAsWireType2{0x20, 0x02, 0x40, 0x48, 0x00, 0x00};
    const Bytes flagAsWireType2{0x20, 0x09, 0x00, 0x00, 0x00, 0x01};
    // The first case puts a good element ahead of the bad one, so the throw shows that the good
    // one is not delivered alone. The cut value has two of its four bytes inside a correct struct
    // length, and the long array claims 100 bytes where 4 follow.
    const std::vector<RefusedCase> cases{
        {"latitude with wire type 2", payload({kPositionType1, join({kPositionType1, latitudeAsWireType2})}),
         positions, tlv::errors::kInvalidWireType},
        {"boolean with wire type 2", payload({flagAsWireType2}), quality, tlv::errors::kInvalidWireType},
        {"value cut short", payload({{0x20, 0x00, 0x00, 0x00}}), positions, tlv::errors::kReadBeyondEnd},
        {"array longer than the payload", join({be32(100), be32(0)}), positions, tlv::errors::kInvalidEndPosition},
        {"empty payload", {}, quality, tlv::errors::kReadBeyondEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.decode(c.bytes);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "decoded";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

TEST(GnssValueType, PrintedNames)
{
    // Covers the four names and a number on each side of them, 0 and 7.
    const std::vector<std::pair<std::uint32_t, std::string>> cases{
        {0, "unknown"}, {1, "Init"}, {2, "Error"}, {3, "LogicalValue"}, {4, "PhysicalValue"}, {7, "unknown"}};
    for (const auto& [value, name] : cases) {
        EXPECT_EQ(valueTypeName(static_cast<ValueType>(value)), name) << value;
    }
}

}  // namespace
}  // namespace xog::services::gnss::datatypes
