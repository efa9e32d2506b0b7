// 64-bit Morton codes: two 32-bit values interleaved bit by bit.
#pragma once

#include <cstdint>

namespace zel::common::utils {

// b goes to the even bit positions (bit i to bit 2i), the low 31 bits of a to the odd ones
// (bit i to bit 2i + 1); bit 31 of a is dropped.
std::uint64_t mortonEncode(std::uint32_t a, std::uint32_t b);

// Gathers the even bits of x (bit 2i to bit i); shift x right by one first for the odd value.
std::uint32_t mortonDecode(std::uint64_t x);

// The latitude of a code's odd bits: the 31 bits gathered, bit 30 (the sign) copied to bit 31.
std::uint32_t mortonDecodeLatitude(std::uint64_t x);

}  // namespace zel::common::utils
