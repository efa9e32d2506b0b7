// FNV-1a hashes (32 and 64 bits) over byte ranges, from the offset basis or resumed.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_HASH_FNV1A_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_HASH_FNV1A_H

#include <cstddef>
#include <cstdint>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace hash {

// Declares the hash in two widths, each with its own starting value and multiplier, which must not
// be mixed. Changing a constant changes the hashes computed with it.
constexpr std::uint32_t kFnv1a32OffsetBasis = 0x811C9DC5u;
constexpr std::uint32_t kFnv1a32Prime = 0x01000193u;
constexpr std::uint64_t kFnv1a64OffsetBasis = 0xCBF29CE484222325ull;
constexpr std::uint64_t kFnv1a64Prime = 0x100000001B3ull;

std::uint32_t hashFnv1a32(const void* data, std::size_t length);
// The previous value must come from the same width; with the offset basis as previous, the result
// equals that of the unseeded function.
std::uint32_t hashFnv1a32Seeded(const void* data, std::size_t length, std::uint32_t previous);
std::uint64_t hashFnv1a64(const void* data, std::size_t length);
std::uint64_t hashFnv1a64Seeded(const void* data, std::size_t length, std::uint64_t previous);

}}  // namespace idtypes::hash
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
