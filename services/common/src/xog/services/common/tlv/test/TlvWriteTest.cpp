// The TLV writer: exact bytes of members, structs and payloads, and the round trip through the
// reader for a value with every kind present.
#include "TlvTestTypes.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include <gtest/gtest.h>

#include <limits>

namespace tlvtest {
namespace {

// Values picked to show loss: extremes, a negative number, and members that are present with a
// false or empty content.
AllKinds everyKind()
{
    AllKinds v;
    v.u32 = 0xFFFFFFFFu;
    v.u8 = 0x80;
    v.u16 = 0x1234;
    v.u64 = 0x0102030405060708u;
    v.i32 = -5;
    v.mode = Mode::Physical;
    // 0.1 has no exact binary form, so equality after the round trip needs the same bits back.
    v.f = 0.1f;
    v.d = -2.5;
    // The count 3 keeps the zero byte; built from the literal alone, the string would end before
    // it.
    v.text = std::string("a\0b", 3);
    v.flag = true;
    v.id = std::array<std::uint8_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    v.inner = Inner{7, false};
    // The first element has no members and is written as a bare length 0, which must still come
    // back as an element.
    v.inners = std::vector<Inner>{Inner{}, Inner{1, true}};
    v.bytes = Bytes{9, 8, 7};
    v.numbers = std::vector<std::uint32_t>{1, 0xFFFFFFFFu};
    return v;
}

TEST(TlvWrite, TwoMembersAsInTheWireExample)
{
    AllKinds v;
    v.u32 = 1;
    v.flag = true;
    // The outer length 13 is the 4-byte element length plus 9 bytes of body: 6 for u32 and 3 for
    // flag. Absent members leave no trace between them.
    const Bytes expected{0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x09, 0x20, 0x00, 0x00,
                         0x00, 0x00, 0x01, 0x00, 0x09, 0x01};
    const Bytes bytes = tlv::encodeVector(std::vector<AllKinds>{v});
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(tlv::decodeVector<AllKinds>(bytes), std::vector<AllKinds>{v});
}

TEST(TlvWrite, EmptyVectorAndAllAbsentElement)
{
    EXPECT_EQ(tlv::encodeVector(std::vector<AllKinds>{}), (Bytes{0, 0, 0, 0}));
    // An element without members still costs its length field, which sets it apart from the empty
    // vector above.
    EXPECT_EQ(tlv::encodeVector(std::vector<AllKinds>{AllKinds{}}), (Bytes{0, 0, 0, 4, 0, 0, 0, 0}));
    EXPECT_EQ(tlv::encodeVector(std::vector<AllKinds>{}, tlv::PayloadKind::GetResponse), (Bytes{0, 0, 0, 0}));
}

TEST(TlvWrite, ComplexMembersCarryTheLengthFieldOfTheirWireType)
{
    AllKinds v;
    v.inner = Inner{0x0102, true};
    v.bytes = Bytes{0xAB};
    v.numbers = std::vector<std::uint32_t>{5};
    v.inners = std::vector<Inner>{Inner{}};
    // The body has 13, 10, 4 and 8 bytes, 35 in all. The vector of structs has length 4 because
    // its one empty element consists of its own length field.
    const Bytes expected = payload({element({
        0x40, 0x0B, 0x00, 0x00, 0x00, 0x07, 0x10, 0x00, 0x01, 0x02, 0x00, 0x01, 0x01,  // struct, wire type 4
        0x70, 0x0C, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,                    // struct vector, 7
        0x50, 0x0D, 0x01, 0xAB,                                                        // bytes, 5
        0x60, 0x0E, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05,                                // numbers, 6
    })});
    EXPECT_EQ(tlv::encodeVector(std::vector<AllKinds>{v}), expected);
    // structSize counts the body alone; the 8 bytes taken off are the array length and the element
    // length.
    EXPECT_EQ(tlv::structSize(v, tlv::kSettings), expected.size() - 8);
}

TEST(TlvWrite, EveryKindRoundTrips)
{
    // The empty element between two full ones would show values carried over from one element to
    // the next.
    const std::vector<AllKinds> values{everyKind(), AllKinds{}, everyKind()};
    const Bytes bytes = tlv::encodeVector(values);
    EXPECT_EQ(tlv::decodeVector<AllKinds>(bytes), values);

    tlv::SerializationSettings little;
    little.byteOrder = tlv::kLittleEndian;
    // The same settings go to both sides, since the payload does not say which byte order it uses.
    EXPECT_EQ(tlv::decodeVector<AllKinds>(tlv::encodeVector(values, tlv::PayloadKind::Notification, little), little),
              values);
}

TEST(TlvWrite, SignedAndFloatingValuesAsTheirBitPatterns)
{
    AllKinds v;
    v.i32 = -5;
    v.f = 1.0f;
    v.d = std::numeric_limits<double>::infinity();
    // The expected bits are 0xFFFFFFFB for -5 in two's complement, 0x3F800000 for 1.0f and
    // 0x7FF0000000000000 for infinity.
    const Bytes expected = payload({element({0x20, 0x04, 0xFF, 0xFF, 0xFF, 0xFB, 0x20, 0x06, 0x3F, 0x80, 0x00, 0x00,
                                             0x30, 0x07, 0x7F, 0xF0, 0, 0, 0, 0, 0, 0})});
    EXPECT_EQ(tlv::encodeVector(std::vector<AllKinds>{v}), expected);
}

TEST(TlvWrite, LengthFieldLimits)
{
    tlv::Bytes out;
    // Size 0 means no field at all, so even a value that is not 0 is accepted and leaves no bytes.
    tlv::writeLengthField(0, 12345, out, tlv::kSettings);
    EXPECT_TRUE(out.empty());
    tlv::writeLengthField(1, 255, out, tlv::kSettings);
    tlv::writeLengthField(2, 65535, out, tlv::kSettings);
    tlv::writeLengthField(4, 4294967295u, out, tlv::kSettings);
    // The largest values for 1, 2 and 4 bytes fill 7 bytes in total; one more than the limit
    // throws below.
    EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_THROW(tlv::writeLengthField(2, 65536, out, tlv::kSettings), std::overflow_error);
    EXPECT_THROW(tlv::writeLengthField(4, 4294967296u, out, tlv::kSettings), std::overflow_error);
}

}  // namespace
}  // namespace tlvtest
