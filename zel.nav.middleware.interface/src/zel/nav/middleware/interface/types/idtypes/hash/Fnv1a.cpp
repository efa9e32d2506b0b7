// FNV-1a hashes.
#include "zel/nav/middleware/interface/types/idtypes/hash/Fnv1a.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace hash {

namespace {

// Folds each byte into the hash by exclusive or and then a multiplication, an order that must stay
// or the values change. The public functions differ only in width and starting value.
template <typename Hash>
Hash fnv1a(const void* data, std::size_t length, Hash hash, Hash prime) {
    // Unsigned bytes keep values from 0x80 up from being sign-extended into the upper hash bits.
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        hash = static_cast<Hash>((hash ^ bytes[i]) * prime);
    }
    return hash;
}

}  // namespace

std::uint32_t hashFnv1a32(const void* data, std::size_t length) {
    return fnv1a<std::uint32_t>(data, length, kFnv1a32OffsetBasis, kFnv1a32Prime);
}

// Passing the hash of "ab" as previous and hashing "c" equals hashing "abc" at once; length 0
// returns previous unchanged.
std::uint32_t hashFnv1a32Seeded(const void* data, std::size_t length, std::uint32_t previous) {
    return fnv1a<std::uint32_t>(data, length, previous, kFnv1a32Prime);
}

std::uint64_t hashFnv1a64(const void* data, std::size_t length) {
    return fnv1a<std::uint64_t>(data, length, kFnv1a64OffsetBasis, kFnv1a64Prime);
}

std::uint64_t hashFnv1a64Seeded(const void* data, std::size_t length, std::uint64_t previous) {
    return fnv1a<std::uint64_t>(data, length, previous, kFnv1a64Prime);
}

}}  // namespace idtypes::hash
}}}}}  // namespace zel::nav::middleware::interface::types
