// Reading rules of the TLV codec: member order, absent, unknown and repeated members, wire types,
// lengths and surplus bytes, over a type with a member of every kind.
#include "TlvTestTypes.h"

#include "xog/services/common/tlv/TlvDeserialize.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvtest {
namespace {

using tlv::decodeVector;

// The expected id of a test: counting(1) is 1 to 16. The sum is an int, and the cast keeps its low
// 8 bits, so it would run on from 255 to 0.
std::array<std::uint8_t, 16> counting(std::uint8_t from)
{
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(from + i);
    }
    return bytes;
}

// Same sequence as counting() but of free length. With 20 bytes from 1, the first 16 equal
// counting(1) and 17 to 20 are the surplus.
Bytes countingBytes(std::uint8_t from, std::size_t count)
{
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(from + i));
    }
    return bytes;
}

// Starts from a value with no member present, so a case lists just what must be read and the
// comparison also proves that the other members stayed absent.
AllKinds with(const std::function<void(AllKinds&)>& fill)
{
    AllKinds value;
    fill(value);
    return value;
}

// A payload and the elements it must decode to. These payloads are accepted; refused ones belong
// to the error tests.
struct ReadCase {
    const char* name;
    Bytes payload;
    std::vector<AllKinds> expected;
};

// Tag 0x2000, which is wire type 2 and data ID 0, with the 4-byte value 7.
const Bytes kU32Seven{0x20, 0x00, 0x00, 0x00, 0x00, 0x07};
// Tag 0x0001 with the value 3. Placed behind something to be skipped, it shows whether the reader
// resumed at the right byte.
const Bytes kU8Three{0x00, 0x01, 0x03};

// Members are matched in one forward pass over the declared order. An unknown data ID is skipped
// by the size its wire type gives, and matching goes on. A known tag whose turn has passed is not
// skipped, so what follows it in the struct stays unread: after members 0 and 2, member 1 is too
// late, and a second u8 also hides the flag behind it. In both cases the struct's length leads to
// the next element.
std::vector<ReadCase> readCases()
{
    return {
        {"members 0, 2, 1: 0 and 2 read, the rest absent",
         payload({element(cat({kU32Seven, {0x10, 0x02, 0x00, 0x05}, kU8Three}))}),
         {with([](AllKinds& v) { v.u32 = 7; v.u16 = 5; })}},
        {"a repeated member ends the struct",
         payload({element(cat({kU32Seven, kU8Three, {0x00, 0x01, 0x04}, {0x00, 0x09, 0x01}}))}),
         {with([](AllKinds& v) { v.u32 = 7; v.u8 = 3; })}},
        {"unknown data ID of wire type 3 skipped as 8 bytes",
         payload({element(cat({kU32Seven, {0x30, 0x64, 1, 2, 3, 4, 5, 6, 7, 8}, kU8Three}))}),
         {with([](AllKinds& v) { v.u32 = 7; v.u8 = 3; })}},
        {"unknown data ID of wire type 5 skipped by its 1-byte length",
         payload({element(cat({kU32Seven, {0x50, 0x65, 0x03, 0xAA, 0xBB, 0xCC}, kU8Three}))}),
         {with([](AllKinds& v) { v.u32 = 7; v.u8 = 3; })}},
        {"unknown data ID of wire type 7 skipped by its 4-byte length",
         payload({element(cat({{0x70, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xAA}, kU8Three}))}),
         {with([](AllKinds& v) { v.u8 = 3; })}},
        {"string of wire type 7 sent with wire type 5",
         payload({element({0x50, 0x08, 0x02, 'h', 'i'})}),
         {with([](AllKinds& v) { v.text = "hi"; })}},
        {"struct of wire type 4 sent with wire type 6",
         payload({element({0x60, 0x0B, 0x00, 0x04, 0x10, 0x00, 0x00, 0x2A})}),
         {with([](AllKinds& v) { v.inner = Inner{42, std::nullopt}; })}},
        {"bytes of wire type 5 sent with wire type 4",
         payload({element({0x40, 0x0D, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02})}),
         {with([](AllKinds& v) { v.bytes = Bytes{1, 2}; })}},
        {"bit 15 of a tag ignored",
         payload({element({0xA0, 0x00, 0x00, 0x00, 0x00, 0x07, 0x80, 0x09, 0x01})}),
         {with([](AllKinds& v) { v.u32 = 7; v.flag = true; })}},
        {"bool bytes: lowest bit only",
         payload({element({0x00, 0x09, 0x02}), element({0x00, 0x09, 0xFF}), element({0x00, 0x09, 0x03})}),
         {with([](AllKinds& v) { v.flag = false; }), with([](AllKinds& v) { v.flag = true; }),
          with([](AllKinds& v) { v.flag = true; })}},
        {"surplus of a struct skipped, the next element behind it",
         payload({element(cat({kU32Seven, {0x20, 0x00, 0x00}})), element(kU8Three)}),
         {with([](AllKinds& v) { v.u32 = 7; }), with([](AllKinds& v) { v.u8 = 3; })}},
        {"surplus of a nested struct member skipped",
         payload({element({0x00, 0x09, 0x01, 0x40, 0x0B, 0x00, 0x00, 0x00, 0x06, 0x10, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x60, 0x0E, 0x00, 0x00})}),
         {with([](AllKinds& v) {
             // The nested length 6 covers a 2-byte tag, a 2-byte value and 2 surplus bytes. That
             // numbers is present and empty shows that reading resumed at the end given by the
             // length, not after the last known member.
             v.flag = true;
             v.inner = Inner{42, std::nullopt};
             v.numbers = std::vector<std::uint32_t>{};
         })}},
        {"bytes after the array ignored",
         cat({payload({element(kU8Three)}), {0xDE, 0xAD}}),
         {with([](AllKinds& v) { v.u8 = 3; })}},
        {"16-byte array of length 20 keeps 16",
         payload({element(cat({{0x70, 0x0A}, be32(20), countingBytes(1, 20), {0x70, 0x0C, 0x00, 0x00, 0x00, 0x00}}))}),
         {with([](AllKinds& v) {
             // Sixteen of the 20 bytes are kept. The empty inners behind them would not be found
             // if the last four were left in the way.
             v.id = counting(1);
             v.inners = std::vector<Inner>{};
         })}},
        {"struct length 0: every member absent", payload({element({})}), {AllKinds{}}},
        {"array length 0: no element", payload({}), {}},
        {"nested struct without members is present",
         payload({element({0x40, 0x0B, 0x00, 0x00, 0x00, 0x00})}),
         {with([](AllKinds& v) { v.inner = Inner{}; })}},
        {"empty vector member is present and empty",
         payload({element({0x50, 0x0D, 0x00})}),
         {with([](AllKinds& v) { v.bytes = Bytes{}; })}},
        {"vector of structs, each element behind its length",
         payload({element(cat({{0x70, 0x0C}, be32(15), element({0x10, 0x00, 0x00, 0x01}),
                               element({0x00, 0x01, 0x01})}))}),
         {with([](AllKinds& v) { v.inners = std::vector<Inner>{{1, std::nullopt}, {std::nullopt, true}}; })}},
        {"a member behind a nested struct's end is not read into it",
         payload({element({0x40, 0x0B, 0x00, 0x00, 0x00, 0x04, 0x10, 0x00, 0x00, 0x2A, 0x00, 0x01, 0x01})}),
         {with([](AllKinds& v) { v.inner = Inner{42, std::nullopt}; })}},
        {"every scalar kind",
         payload({element({0x20, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x10, 0x02, 0x12, 0x34, 0x30,
                           0x03, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x20, 0x04, 0xFF, 0xFF, 0xFF,
                           0xFB, 0x20, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0x06, 0x3F, 0x80, 0x00, 0x00, 0x30,
                           0x07, 0xC0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})}),
         {with([](AllKinds& v) {
             v.u32 = 0xFFFFFFFFu;
             v.u8 = 0x80;
             v.u16 = 0x1234;
             v.u64 = 0x0102030405060708u;
             v.i32 = -5;
             // No enumerator has this value; the reader passes it on as it came instead of
             // refusing it.
             v.mode = static_cast<Mode>(0xFFFFFFFFu);
             v.f = 1.0f;
             v.d = -2.5;
         })}},
    };
}

// Optional members make the comparison strict: a member that is present but empty differs from one
// that is absent.
TEST(TlvRead, Cases)
{
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        try {
            EXPECT_EQ(decodeVector<AllKinds>(c.payload), c.expected);
        } catch (const std::exception& e) {
            // An exception is noted against its case, so the cases after it still run.
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(TlvRead, DeclarationOrderOverDataIdOrder)
{
    // Tags 0x3001, 0x0000 and 0x0002 come in the order of the layout table, so each is met on its
    // turn although the data IDs are not ascending.
    const Bytes inOrder = payload({element({0x30, 0x01, 0, 0, 0, 0, 0, 0, 0, 9, 0x00, 0x00, 0x05, 0x00, 0x02, 0x01})});
    EXPECT_EQ(decodeVector<Reordered>(inOrder), (std::vector<Reordered>{{9, 5, true}}));

    // Data-ID order is out of turn: member 0 comes before member 1 is read, so only member 0 is.
    const Bytes byId = payload({element({0x00, 0x00, 0x05, 0x30, 0x01, 0, 0, 0, 0, 0, 0, 0, 9, 0x00, 0x02, 0x01})});
    // Member 2 is lost as well: the tag 0x3001 that is out of turn stands before it and ends the
    // struct.
    EXPECT_EQ(decodeVector<Reordered>(byId), (std::vector<Reordered>{{std::nullopt, 5, std::nullopt}}));

    const tlv::TagList tags = tlv::getTagList<Reordered>();
    ASSERT_EQ(tags.size(), 3u);
    // A tag value holds the wire type above the 12 bits of the data ID: type 3 with ID 1 is
    // 0x3001.
    EXPECT_EQ(tlv::tagValue(tags.begin()[0]), 0x3001);
    EXPECT_EQ(tlv::tagValue(tags.begin()[1]), 0x0000);
    EXPECT_EQ(tlv::tagValue(tags.begin()[2]), 0x0002);
    // Equal begin() addresses prove that both calls refer to the same stored list.
    EXPECT_EQ(tlv::getTagList<Reordered>().begin(), tags.begin()) << "the list is built once";
}

TEST(TlvRead, LittleEndianSettingsReadValuesAndLengthsLowByteFirst)
{
    tlv::SerializationSettings little;
    little.byteOrder = tlv::kLittleEndian;
    // Outer length 8 is the 4-byte element length plus 4 bytes of body. The tag 0x1002 keeps its
    // high byte first even here; the setting turns round just the lengths and the value, where
    // 0x34, 0x12 is 0x1234.
    const Bytes bytes{8, 0, 0, 0, 4, 0, 0, 0, 0x10, 0x02, 0x34, 0x12};
    EXPECT_EQ(decodeVector<AllKinds>(bytes, little), (std::vector<AllKinds>{with([](AllKinds& v) { v.u16 = 0x1234; })}));
}

}  // namespace
}  // namespace tlvtest
