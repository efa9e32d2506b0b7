// The 16-bit SOME/IP TLV member tag (wire type and data ID) and a struct type's tag list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace xog::services::common::tlv {

/// A tag's two bytes in wire order (big-endian).
using Tag = std::array<std::uint8_t, 2>;

/// The 16-bit tag of a member: bit 15 reserved (0), bits 12-14 wire type, bits 0-11 data ID.
constexpr std::uint16_t tag(unsigned wireType, unsigned dataId)
{
    return static_cast<std::uint16_t>(((wireType & 0x7u) << 12) | (dataId & 0xFFFu));
}

constexpr Tag toWire(std::uint16_t value)
{
    return Tag{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFFu)};
}

constexpr std::uint16_t tagValue(const Tag& t)
{
    return static_cast<std::uint16_t>((t[0] << 8) | t[1]);
}

constexpr unsigned wireType(std::uint16_t value) { return (value >> 12) & 0x7u; }
constexpr unsigned dataId(std::uint16_t value) { return value & 0xFFFu; }
constexpr unsigned wireType(const Tag& t) { return wireType(tagValue(t)); }
constexpr unsigned dataId(const Tag& t) { return dataId(tagValue(t)); }

/// Wire types 4 to 7 carry a length field; 0 to 3 a value of 1, 2, 4 or 8 bytes.
constexpr bool hasLengthField(unsigned wireType) { return wireType >= 4; }

/// A struct type's static tag list: its members' tags in declaration order.
struct TagList {
    const Tag* first = nullptr;
    const Tag* last = nullptr;

    const Tag* begin() const { return first; }
    const Tag* end() const { return last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
    bool empty() const { return first == last; }
};

}  // namespace xog::services::common::tlv
