// The shapes that the map-data types share: the optional of every member, the struct holding one
// 32-bit enumeration, and the list wrapper whose one member is a vector of elements.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include "zu/com/optional.h"

#include <cstdint>
#include <vector>

namespace xog::services::lvm2::datatypes {

namespace tlv = xog::services::common::tlv;

template <typename T>
using Opt = zu::com::optional<T>;

/// A struct whose only member `value` (data id 0, wire type 2) is an enumeration of its own.
/// `Name` makes each use its own struct and enumeration type.
template <typename Name>
struct EnumBox {
    enum class Enum : std::uint32_t {};
    Opt<Enum> value;
};

template <typename Name>
constexpr auto tlvLayout(tlv::Layout<EnumBox<Name>>)
{
    return tlv::members(tlv::member(&EnumBox<Name>::value, tlv::tag(2, 0)));
}

/// A list struct: its only member `arrayMember` (data id 0, wire type 7) holds the elements.
/// `Name` tells apart list types of the same element type.
template <typename Element, typename Name = void>
struct ListWrapper {
    using Elements = std::vector<Element>;
    Opt<Elements> arrayMember;
};

template <typename Element, typename Name>
constexpr auto tlvLayout(tlv::Layout<ListWrapper<Element, Name>>)
{
    return tlv::members(tlv::member(&ListWrapper<Element, Name>::arrayMember, tlv::tag(7, 0)));
}

/// The tag of a length-delimited member (wire type 7) of data id `id`.
constexpr std::uint16_t structTag(unsigned id) { return tlv::tag(7, id); }

}  // namespace xog::services::lvm2::datatypes
