// Struct types of the codec tests: one member of every kind, and a table in an order other than
// data-ID order; with byte builders for payloads.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tlvtest {

namespace tlv = xog::services::common::tlv;

// Values without an enumerator can be held too, because the underlying type is fixed; the reading
// tests rely on this.
enum class Mode : std::uint32_t { Init = 1, Physical = 4 };

// Small nested struct with two fixed-size members. With both present its body takes 7 bytes, 4 for
// a and 3 for b; with neither it is empty but can still be a present member.
struct Inner {
    std::optional<std::uint16_t> a;  // 0, wire type 1
    std::optional<bool> b;           // 1, wire type 0
    bool operator==(const Inner& o) const { return a == o.a && b == o.b; }
};
// The argument carries no data. Its type selects the table, and because Inner is a template
// argument of it, argument-dependent lookup also searches this namespace.
constexpr auto tlvLayout(tlv::Layout<Inner>)
{
    return tlv::members(tlv::member(&Inner::a, tlv::tag(1, 0)), tlv::member(&Inner::b, tlv::tag(0, 1)));
}

// Covers the wire types 0 to 7. The ones with a length differ on purpose: inner takes its length
// size from the settings, while bytes, numbers and inners use 1, 2 and 4 bytes.
struct AllKinds {
    std::optional<std::uint32_t> u32;                   // 0, wire type 2
    std::optional<std::uint8_t> u8;                     // 1, 0
    std::optional<std::uint16_t> u16;                   // 2, 1
    std::optional<std::uint64_t> u64;                   // 3, 3
    std::optional<std::int32_t> i32;                    // 4, 2
    std::optional<Mode> mode;                           // 5, 2
    std::optional<float> f;                             // 6, 2
    std::optional<double> d;                            // 7, 3
    std::optional<std::string> text;                    // 8, 7
    std::optional<bool> flag;                           // 9, 0
    std::optional<std::array<std::uint8_t, 16>> id;     // 10, 7
    std::optional<Inner> inner;                         // 11, 4
    std::optional<std::vector<Inner>> inners;           // 12, 7
    std::optional<std::vector<std::uint8_t>> bytes;     // 13, 5
    std::optional<std::vector<std::uint32_t>> numbers;  // 14, 6

    // Basis of the comparison, so a new member has to be added here too; left out, the tests would
    // not notice a wrong value in it. References are tied, so nothing is copied.
    auto tie() const
    {
        return std::tie(u32, u8, u16, u64, i32, mode, f, d, text, flag, id, inner, inners, bytes, numbers);
    }
    // A NaN in f or d makes a value unequal to its own copy, so such values cannot be checked this
    // way.
    bool operator==(const AllKinds& o) const { return tie() == o.tie(); }
};
constexpr auto tlvLayout(tlv::Layout<AllKinds>)
{
    using tlv::member;
    using tlv::tag;
    // The order of the arguments is the order on the wire for both writer and reader. Moving a
    // line changes the expected bytes and which members count as out of turn.
    return tlv::members(member(&AllKinds::u32, tag(2, 0)), member(&AllKinds::u8, tag(0, 1)),
                        member(&AllKinds::u16, tag(1, 2)), member(&AllKinds::u64, tag(3, 3)),
                        member(&AllKinds::i32, tag(2, 4)), member(&AllKinds::mode, tag(2, 5)),
                        member(&AllKinds::f, tag(2, 6)), member(&AllKinds::d, tag(3, 7)),
                        member(&AllKinds::text, tag(7, 8)), member(&AllKinds::flag, tag(0, 9)),
                        member(&AllKinds::id, tag(7, 10)), member(&AllKinds::inner, tag(4, 11)),
                        member(&AllKinds::inners, tag(7, 12)), member(&AllKinds::bytes, tag(5, 13)),
                        member(&AllKinds::numbers, tag(6, 14)));
}

/// Declared data ID 1, then 0, then 2.
struct Reordered {
    std::optional<std::uint64_t> one;  // 1, wire type 3
    std::optional<std::uint8_t> zero;  // 0, 0
    std::optional<bool> two;           // 2, 0
    bool operator==(const Reordered& o) const { return one == o.one && zero == o.zero && two == o.two; }
};
constexpr auto tlvLayout(tlv::Layout<Reordered>)
{
    // Ascending data IDs would hide a reader that goes by ID; here the first member has the higher
    // one.
    return tlv::members(tlv::member(&Reordered::one, tlv::tag(3, 1)),
                        tlv::member(&Reordered::zero, tlv::tag(0, 0)),
                        tlv::member(&Reordered::two, tlv::tag(0, 2)));
}

using Bytes = std::vector<std::uint8_t>;

// Joins the parts in order and adds no lengths of its own. An empty part adds nothing.
inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline Bytes be32(std::uint32_t v)
{
    // Each cast keeps the low 8 bits of the shifted value, so 0x0102 becomes 0, 0, 1, 2.
    return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

/// An array element: its 4-byte length and body.
inline Bytes element(const Bytes& body) { return cat({be32(static_cast<std::uint32_t>(body.size())), body}); }

/// A field payload of the given elements (each already with its length).
inline Bytes payload(std::initializer_list<Bytes> elements)
{
    // The outer length counts the elements' own length fields but not itself: two elements with
    // 3-byte bodies give 14.
    const Bytes body = cat(elements);
    return cat({be32(static_cast<std::uint32_t>(body.size())), body});
}

}  // namespace tlvtest
