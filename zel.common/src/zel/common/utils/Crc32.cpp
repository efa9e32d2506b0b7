// Table construction and update of the most-significant-bit-first CRC-32.
#include "zel/common/utils/Crc32.h"

namespace zel::common::utils {

namespace {
// Precomputes the effect of eight single-bit steps for every byte value, so that the update needs
// one lookup per byte. The table must be built before the first update.
constexpr std::uint32_t kTopBit = 0x80000000u;
}

void crc32BuildTable(Crc32Table& table, std::uint32_t polynomial) {
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        std::uint32_t s = 0;
        for (int round = 0; round < 8; ++round) {
            // r feeds the byte in from its top bit. For i = 1 that bit arrives in the last round,
            // so table[1] is the polynomial itself.
            s = ((s ^ r) & kTopBit) != 0 ? (s << 1) ^ polynomial : s << 1;
            r <<= 1;
        }
        table[i] = s;
    }
}

std::uint32_t crc32Update(const Crc32Table& table, const void* data, std::size_t length,
                          std::uint32_t crc) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        // The returned register can be passed in again to continue with the next block.
        crc = table[((crc >> 24) ^ bytes[i]) & 0xFF] ^ (crc << 8);
    }
    return crc;
}

}  // namespace zel::common::utils
