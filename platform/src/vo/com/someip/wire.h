// Big-endian reads and writes of the fixed-width fields of SOME/IP messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vo::com::someip::wire {

// The caller must ensure that the bytes exist, as none of the reads checks a length. 0x12, 0x34
// reads as 0x1234.
inline std::uint16_t read16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t read24(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}
inline std::uint32_t read32(const std::uint8_t* p)
{
    // The cast comes before the shift because a byte promotes to int, where a top bit shifted by
    // 24 would land in the sign.
    return (static_cast<std::uint32_t>(p[0]) << 24) | read24(p + 1);
}

inline void put8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }
inline void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
// Writes the low 24 bits and drops the top byte: 0x00123456 becomes 0x12, 0x34, 0x56.
inline void put24(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v));
}
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v));
}
// Overwrites four bytes already in the vector, without growing it; at + 4 must not exceed its
// size.
inline void set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
}

}  // namespace vo::com::someip::wire
