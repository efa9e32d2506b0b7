// Every error of the TLV codec with its exception type and text: from payloads where a payload
// can cause it, else from the operation that raises it.
#include "TlvTestTypes.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvErrors.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeindex>

namespace tlvtest {
namespace {

namespace errors = tlv::errors;

// One failing operation with the exception it must raise. The action is stored and run later by
// the test, so building the table raises none of the errors itself.
struct ErrorCase {
    const char* name;
    std::function<void()> action;
    // A type_index can be copied and compared, which a type_info cannot, so the expected type can
    // live in a table row.
    std::type_index type;
    // Owned text, because the rows for unequal length fields join a constant with the configured
    // sizes.
    std::string text;
};

template <typename E>
std::type_index type() { return std::type_index(typeid(E)); }

// The lambda captures payload and settings by value: the arguments are temporaries of the table
// and are gone when the action runs.
std::function<void()> decoding(Bytes bytes, tlv::SerializationSettings settings = tlv::kSettings)
{
    return [bytes, settings] { tlv::decodeVector<AllKinds>(bytes, settings); };
}

// Takes the sizes in the order in which the error text prints them: array, struct, string. The
// byte order keeps its default.
tlv::SerializationSettings sizes(std::uint32_t array, std::uint32_t structs, std::uint32_t strings)
{
    tlv::SerializationSettings s;
    s.arrayLengthFieldSize = array;
    s.structLengthFieldSize = structs;
    s.stringLengthFieldSize = strings;
    return s;
}

/// A nested struct member of wire type 4, whose length field size comes from the settings.
const Bytes kWireType4Member = payload({element({0x40, 0x0B, 0x00, 0x00, 0x00, 0x00})});

// Builds by hand what payload() makes from a fixed list, since the count is known only at run
// time. Three elements give a 12-byte body of zero lengths behind the length 12.
Bytes emptyElements(std::size_t count)
{
    Bytes body;
    for (std::size_t i = 0; i < count; ++i) {
        const Bytes e = element({});
        body.insert(body.end(), e.begin(), e.end());
    }
    return cat({be32(static_cast<std::uint32_t>(body.size())), body});
}

// The length rows differ in which limit is broken first. If the payload has no more bytes for a
// tag or value, the text is kReadBeyondEnd; if the length of the array or of a struct points past
// the payload, it is kInvalidEndPosition; if the bytes exist but lie outside the enclosing length,
// it is kRecordTooSmall. With lengths 10 and 3, a 6-byte member fits the payload and the array but
// not its struct. For wire type 4, sizes 3,3,3 are equal and so fail on the size itself, while
// 0,0,0 gets the text for unequal sizes.
std::vector<ErrorCase> errorCases()
{
    return {
        {"payload of 3 bytes", decoding({0, 0, 0}), type<std::out_of_range>(), errors::kReadBeyondEnd},
        {"tag cut off at the payload's end", decoding(cat({be32(5), be32(1), {0x20}})), type<std::out_of_range>(),
         errors::kReadBeyondEnd},
        {"value cut off", decoding(cat({be32(7), be32(3), {0x20, 0x00, 0x01}})), type<std::out_of_range>(),
         errors::kReadBeyondEnd},
        {"string longer than the payload", decoding(cat({be32(9), be32(5), {0x70, 0x08, 0x00, 0x00, 0x00}})),
         type<std::out_of_range>(), errors::kReadBeyondEnd},
        {"unknown member skipped past the payload",
         decoding(cat({be32(7), be32(3), {0x30, 0x77, 0x01}})), type<std::out_of_range>(), errors::kReadBeyondEnd},
        {"array length past the payload", decoding(cat({be32(5), be32(0)})), type<std::out_of_range>(),
         errors::kInvalidEndPosition},
        {"array length 0xFFFFFFFF is an ordinary length", decoding(cat({be32(0xFFFFFFFFu), be32(0)})),
         type<std::out_of_range>(), errors::kInvalidEndPosition},
        {"struct length past the payload", decoding(cat({be32(4), be32(1)})), type<std::out_of_range>(),
         errors::kInvalidEndPosition},
        {"nested struct length past the payload", decoding(payload({element({0x40, 0x0B, 0x00, 0x00, 0x01, 0x00})})),
         type<std::out_of_range>(), errors::kInvalidEndPosition},
        {"32-bit member sent with wire type 3",
         decoding(payload({element({0x30, 0x00, 0, 0, 0, 0, 0, 0, 0, 1})})), type<std::runtime_error>(),
         errors::kInvalidWireType},
        {"bool sent with wire type 1", decoding(payload({element({0x10, 0x09, 0x00, 0x01})})),
         type<std::runtime_error>(), errors::kInvalidWireType},
        {"struct sent with wire type 2", decoding(payload({element({0x20, 0x0B, 0, 0, 0, 0})})),
         type<std::runtime_error>(), errors::kInvalidWireType},
        {"16-byte array of length 12",
         decoding(payload({element(cat({{0x70, 0x0A}, be32(12), Bytes(16, 0)}))})), type<std::out_of_range>(),
         errors::kRecordTooSmall},
        {"member running past its struct's length", decoding(cat({be32(10), be32(3), {0x20, 0x00, 0, 0, 0, 7}})),
         type<std::out_of_range>(), errors::kRecordTooSmall},
        {"element running past the array's length", decoding(cat({be32(5), be32(3), {0x00, 0x01, 0x05}})),
         type<std::out_of_range>(), errors::kRecordTooSmall},
        {"scalar vector running past its member length",
         decoding(payload({element({0x60, 0x0E, 0x00, 0x06, 0, 0, 0, 1, 0, 0, 0, 2})})), type<std::out_of_range>(),
         errors::kRecordTooSmall},
        {"wire type 4 with unequal configured sizes", decoding(kWireType4Member, sizes(4, 2, 4)),
         type<std::runtime_error>(), std::string(errors::kUnequalLengthFields) + "4,2,4)"},
        {"wire type 4 with configured sizes 0", decoding(kWireType4Member, sizes(0, 0, 0)),
         type<std::runtime_error>(), std::string(errors::kUnequalLengthFields) + "0,0,0)"},
        {"wire type 4 with a configured size of 3", decoding(kWireType4Member, sizes(3, 3, 3)),
         type<std::invalid_argument>(), errors::kInvalidLengthFieldSize},
        {"elements beyond the memory budget", decoding(emptyElements(20000)), type<std::length_error>(),
         errors::kSampleTooLarge},
        {"read into no destination",
         [] {
             // One byte is available, so the null destination is what gets refused and not the
             // read length.
             const Bytes bytes{1, 2};
             tlv::TlvReader(bytes.data(), bytes.size()).readBytes(1, nullptr);
         },
         type<std::invalid_argument>(), errors::kNullDestination},
        {"seek beyond the buffer",
         [] {
             // Position 3 is one past the end position of a 2-byte buffer.
             const Bytes bytes{1, 2};
             tlv::TlvReader(bytes.data(), bytes.size()).seek(3);
         },
         type<std::out_of_range>(), errors::kSeekBeyondEnd},
        {"unknown tag in a struct without tag list",
         [] {
             // The buffer holds tag 0x2005 where 0x2000 is wanted, with its value complete up to
             // position 6. The reader therefore has to look the tag up, and the empty list gives
             // it nothing to look in.
             const Bytes bytes{0x20, 0x05, 0, 0, 0, 0};
             tlv::TlvReader(bytes.data(), bytes.size()).readTag(tlv::toWire(0x2000), tlv::TagList{}, tlv::kSettings, 6);
         },
         type<std::runtime_error>(), errors::kNoTagList},
        {"end position overflowing 64 bits",
         [] {
             // The 64-bit sum of 16 and this length would wrap to 7, which lies inside the 16-byte
             // buffer and would pass a plain end check. The overflow has to be found before the
             // sum is used.
             const Bytes bytes(16, 0);
             tlv::TlvReader(bytes.data(), bytes.size()).endPosition(16, std::numeric_limits<std::uint64_t>::max() - 8);
         },
         type<std::overflow_error>(), errors::kSizeOverflow},
        {"length field of 3 bytes read",
         [] {
             // Sixteen bytes are enough for the field, so the size 3 alone causes the error.
             const Bytes bytes(16, 0);
             tlv::TlvReader(bytes.data(), bytes.size()).readLengthField(3, tlv::kSettings);
         },
         type<std::invalid_argument>(), errors::kInvalidLengthFieldSize},
        {"256 bytes under a 1-byte length field",
         [] {
             // The member has wire type 5, whose 1-byte length ends at 255. The vector is one byte
             // too long for it.
             AllKinds v;
             v.bytes = Bytes(256, 0);
             tlv::encodeVector(std::vector<AllKinds>{v});
         },
         type<std::overflow_error>(), errors::kLengthDoesNotFit},
        {"length field of 3 bytes written",
         [] {
             // The value 1 would fit in three bytes; the field size is refused before the value is
             // looked at.
             tlv::Bytes out;
             tlv::writeLengthField(3, 1, out, tlv::kSettings);
         },
         type<std::invalid_argument>(), errors::kInvalidLengthFieldSize},
        {"Get response with an array length field of size 0",
         [] { tlv::encodeVector(std::vector<AllKinds>{}, tlv::PayloadKind::GetResponse, sizes(0, 4, 4)); },
         type<std::invalid_argument>(), errors::kVectorWithoutLengthField},
    };
}

TEST(TlvErrors, EveryTextWithItsType)
{
    for (const ErrorCase& c : errorCases()) {
        SCOPED_TRACE(c.name);
        try {
            c.action();
            // Reached only if the action returned, so a missing error fails its row and the loop
            // goes on with the next.
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            // typeid on the reference gives the dynamic type, so a base or derived class does not
            // pass: a plain runtime_error is no match where overflow_error is expected.
            EXPECT_EQ(std::type_index(typeid(e)), c.type) << typeid(e).name();
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

// The budget must refuse small payloads that unfold into a large sample, as 20000 empty elements
// do at 4 bytes each against a whole AllKinds in memory, without hurting ordinary payloads.
TEST(TlvErrors, BudgetCoversEveryElementThatFits)
{
    // A payload of few elements of a large type is far inside its budget.
    EXPECT_EQ(tlv::decodeVector<AllKinds>(emptyElements(100)).size(), 100u);
    // An empty payload still has a floor of 64 KiB, so short payloads are not refused for their
    // size alone.
    EXPECT_EQ(tlv::TlvReader::budgetFor(0), 64u * 1024u);
    // At the largest size the budget stays at the maximum; a wrapped product or sum would give a
    // small budget for a huge payload.
    EXPECT_EQ(tlv::TlvReader::budgetFor(std::numeric_limits<std::size_t>::max()),
              std::numeric_limits<std::size_t>::max());
}

}  // namespace
}  // namespace tlvtest
