// Fuzz target: a payload decoded as a vector of a struct with a member of every kind. A decoded
// vector written again and read back gives the same bytes once more.
#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace tlv = xog::services::common::tlv;
using tlv::member;
using tlv::members;
using tlv::tag;

// The fixed underlying type lets a decoded value other than the one enumerator be held, so it can
// be written back unchanged.
enum class Kind : std::uint32_t { First = 1 };

struct Leaf {
    std::optional<std::uint64_t> one;  // declared before data ID 0
    std::optional<std::uint8_t> zero;
    std::optional<bool> two;
};
constexpr auto tlvLayout(tlv::Layout<Leaf>)
{
    return members(member(&Leaf::one, tag(3, 1)), member(&Leaf::zero, tag(0, 0)),
                   member(&Leaf::two, tag(0, 2)));
}

// Holds Leaf both in a vector and as a single member, so a Record reaches three levels of nested
// lengths, each of which must end inside the one around it.
struct Branch {
    std::optional<std::uint16_t> a;
    std::optional<std::vector<Leaf>> leaves;
    std::optional<Leaf> leaf;
};
constexpr auto tlvLayout(tlv::Layout<Branch>)
{
    return members(member(&Branch::a, tag(1, 0)), member(&Branch::leaves, tag(7, 1)),
                   member(&Branch::leaf, tag(4, 2)));
}

struct Record {
    std::optional<std::uint32_t> u32;
    std::optional<std::uint8_t> u8;
    std::optional<std::uint16_t> u16;
    std::optional<std::uint64_t> u64;
    std::optional<std::int32_t> i32;
    std::optional<Kind> kind;
    std::optional<float> f;
    std::optional<double> d;
    std::optional<std::string> text;
    std::optional<bool> flag;
    std::optional<std::array<std::uint8_t, 16>> id;
    std::optional<Branch> branch;
    std::optional<std::vector<Branch>> branches;
    std::optional<std::vector<std::uint8_t>> bytes;
    std::optional<std::vector<std::uint32_t>> numbers;
};
constexpr auto tlvLayout(tlv::Layout<Record>)
{
    // The vectors take wire type 7, whose 4-byte length has room for what a payload can carry.
    // Under type 5 or 6, more than 255 or 65535 bytes could still arrive behind a wider length
    // field and then could not be written again.
    return members(member(&Record::u32, tag(2, 0)), member(&Record::u8, tag(0, 1)),
                   member(&Record::u16, tag(1, 2)), member(&Record::u64, tag(3, 3)),
                   member(&Record::i32, tag(2, 4)), member(&Record::kind, tag(2, 5)),
                   member(&Record::f, tag(2, 6)), member(&Record::d, tag(3, 7)),
                   member(&Record::text, tag(7, 8)), member(&Record::flag, tag(0, 9)),
                   member(&Record::id, tag(7, 10)), member(&Record::branch, tag(4, 11)),
                   member(&Record::branches, tag(7, 12)), member(&Record::bytes, tag(7, 13)),
                   member(&Record::numbers, tag(7, 14)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<Record> decoded;
    try {
        decoded = tlv::decodeVector<Record>(data, size);
    } catch (const std::exception&) {
        return 0;  // refused whole
    }
    // Every length the writer needs is at most the payload's, so writing cannot fail.
    const tlv::Bytes written = tlv::encodeVector(decoded);
    // Stands outside the try block because bytes made by the writer must be readable: an exception
    // here ends the run as a failure. The comparison starts from the written bytes and not from
    // the input, since the reader drops surplus bytes and unknown members, which the writer cannot
    // bring back.
    const tlv::Bytes again = tlv::encodeVector(tlv::decodeVector<Record>(written));
    // Bytes are compared instead of values, since a NaN in a float member is unequal to itself
    // although its bytes match.
    if (written != again) {
        std::abort();
    }
    return 0;
}
