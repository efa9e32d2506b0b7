// Grouping of identifier bytes in their outside forms: full 32-bit words, then a 16-bit rest, then
// a last byte, each little-endian.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_BYTEGROUPS_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_BYTEGROUPS_H

#include <cstdint>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes {

constexpr std::uint64_t kWordBytes = 4;
constexpr std::uint64_t kHalfWordBytes = 2;

/// Calls `group(position, byteCount)` for each group of `size` bytes in stream order.
template <typename Group>
void forEachGroup(std::uint64_t size, Group group) {
    std::uint64_t pos = 0;
    for (; size - pos >= kWordBytes; pos += kWordBytes) {
        group(pos, kWordBytes);
    }
    if (size - pos >= kHalfWordBytes) {
        group(pos, kHalfWordBytes);
        pos += kHalfWordBytes;
    }
    if (size - pos == 1) {
        group(pos, 1);
    }
}

inline std::uint32_t loadLittleEndian(const std::uint8_t* bytes, std::uint64_t count) {
    std::uint32_t value = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

inline void storeLittleEndian(std::uint8_t* bytes, std::uint32_t value, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace idtypes
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
