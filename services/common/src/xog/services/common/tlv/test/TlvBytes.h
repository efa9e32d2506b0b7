// Byte builders of hand-made TLV payloads for the service type tests: members
// by tag and value.
#pragma once

#include "xog/services/common/tlv/test/TlvTestTypes.h"

#include <cstdint>
#include <cstring>

namespace tlvtest {

inline Bytes be16(std::uint16_t v)
{
    return Bytes{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline Bytes be64(std::uint64_t v)
{
    return cat({be32(static_cast<std::uint32_t>(v >> 32)), be32(static_cast<std::uint32_t>(v))});
}

inline std::uint32_t floatBits(float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

inline std::uint64_t doubleBits(double d)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

/// A member of wire type 2: its tag and a 4-byte value.
inline Bytes m32(std::uint16_t tag, std::uint32_t value)
{
    return cat({be16(tag), be32(value)});
}
/// A member of wire type 3: its tag and an 8-byte value.
inline Bytes m64(std::uint16_t tag, std::uint64_t value)
{
    return cat({be16(tag), be64(value)});
}
/// A member of wire type 0: its tag and one byte.
inline Bytes m8(std::uint16_t tag, std::uint8_t value)
{
    return cat({be16(tag), Bytes{value}});
}
/// A member of wire type 1: its tag and two bytes.
inline Bytes m16(std::uint16_t tag, std::uint16_t value)
{
    return cat({be16(tag), be16(value)});
}

}  // namespace tlvtest
