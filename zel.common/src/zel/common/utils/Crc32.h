// CRC-32 over a table built for one polynomial, most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::common::utils {

using Crc32Table = std::uint32_t[256];

// Fills the table for the polynomial (not reflected).
void crc32BuildTable(Crc32Table& table, std::uint32_t polynomial);

// Runs the bytes through the register and returns it; start value and any final inversion are the
// caller's (0xFFFFFFFF and none with 0x04C11DB7 give CRC-32/MPEG-2).
std::uint32_t crc32Update(const Crc32Table& table, const void* data, std::size_t length,
                          std::uint32_t crc);

}  // namespace zel::common::utils
