// The static member table of a TLV struct type: each member's pointer and tag in declaration
// order, from which the type's tag list, reader, writer and trace are made.
//
// A service type declares its table once, beside the type, as a function found by argument lookup:
//
//     constexpr auto tlvLayout(tlv::Layout<DT_x_struct>)
//     {
//         return tlv::members(tlv::member(&DT_x_struct::positionType, tlv::tag(2, 0)),
//                             tlv::member(&DT_x_struct::flag, tlv::tag(0, 9)));
//     }
//
// Every member is an optional (std::optional or the binding's optional) of a value of one of the
// kinds of TlvKinds.h.
#pragma once

#include "xog/services/common/tlv/TlvTag.h"

#include <array>
#include <cstddef>
#include <cstdint>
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

/// A member table: its rows in declaration order, each a base of its own (cheaper to compile than
/// a tuple of many rows).
template <std::size_t I, typename Row>
struct TableCell {
    Row row;
};

template <typename Indices, typename... Rows>
struct TableOf;

template <std::size_t... I, typename... Rows>
struct TableOf<std::index_sequence<I...>, Rows...> : TableCell<I, Rows>... {
    static constexpr std::size_t size = sizeof...(Rows);

    template <typename F>
    constexpr void forEach(F&& f) const
    {
        (f(static_cast<const TableCell<I, Rows>&>(*this).row, I), ...);
    }
};

template <typename... Rows>
using Table = TableOf<std::index_sequence_for<Rows...>, Rows...>;

/// The member table of the given rows.
template <typename... Rows>
constexpr Table<Rows...> members(Rows... rows)
{
    return Table<Rows...>{{rows}...};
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
    table.forEach(f);
}

/// The tag list of S, built on first use and never changed afterwards.
template <typename S>
TagList getTagList()
{
    static const auto tags = [] {
        constexpr auto table = layoutOf<S>();
        std::array<Tag, table.size> list{};
        table.forEach([&list](const auto& row, std::size_t position) { list[position] = toWire(row.tag); });
        return list;
    }();
    return TagList{tags.data(), tags.data() + tags.size()};
}

}  // namespace xog::services::common::tlv
