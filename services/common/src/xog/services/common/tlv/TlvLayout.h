// The static member table of a TLV struct type: each member's pointer and tag in declaration
// order, from which the type's tag list, reader, writer and trace are made.
//
// A service type declares its table once, beside the type, as a function found by argument lookup:
//
//     constexpr auto tlvLayout(tlv::Layout<DT_x_struct>)
//     {
//         return std::make_tuple(tlv::member(&DT_x_struct::positionType, tlv::tag(2, 0)),
//                                tlv::member(&DT_x_struct::flag, tlv::tag(0, 9)));
//     }
//
// Every member is an optional (std::optional or the binding's optional) of a value of one of the
// kinds of TlvKinds.h.
#pragma once

#include "xog/services/common/tlv/TlvTag.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace xog::services::common::tlv {

/// Argument type that selects a struct type's table.
template <typename S>
struct Layout {};

/// One row of a member table.
template <typename S, typename Opt>
struct Member {
    Opt S::*pointer;
    std::uint16_t tag;
};

template <typename S, typename Opt>
constexpr Member<S, Opt> member(Opt S::*pointer, std::uint16_t tagValue)
{
    return Member<S, Opt>{pointer, tagValue};
}

template <typename T, typename = void>
struct HasLayout : std::false_type {};
template <typename T>
struct HasLayout<T, std::void_t<decltype(tlvLayout(Layout<T>{}))>> : std::true_type {};

/// True for the struct types that have a member table.
template <typename T>
inline constexpr bool isStruct = HasLayout<T>::value;

/// The member table of S.
template <typename S>
constexpr auto layoutOf()
{
    static_assert(isStruct<S>, "type has no TLV member table (tlvLayout)");
    return tlvLayout(Layout<S>{});
}

/// Calls f(member row, position) for every row of S's table, in order.
template <typename S, typename F>
constexpr void forEachMember(F&& f)
{
    constexpr auto table = layoutOf<S>();
    std::apply([&f](const auto&... rows) {
        std::size_t position = 0;
        (f(rows, position++), ...);
    }, table);
}

/// The tag list of S, built on first use and never changed afterwards.
template <typename S>
TagList getTagList()
{
    static const auto tags = std::apply([](const auto&... rows) {
        return std::array<Tag, sizeof...(rows)>{toWire(rows.tag)...};
    }, layoutOf<S>());
    return TagList{tags.data(), tags.data() + tags.size()};
}

}  // namespace xog::services::common::tlv
