// Visitor that folds every identifier it visits into one FNV-1a hash (32 or 64 bits).
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_HASH_FNV1ASERIALIZER_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_HASH_FNV1ASERIALIZER_H

#include "zel/nav/middleware/interface/types/idtypes/GenericIdTypeVisitor.h"
#include "zel/nav/middleware/interface/types/idtypes/hash/Fnv1a.h"

#include <cstddef>
#include <type_traits>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace hash {

/// `Hash` is `unsigned int` (32 bits) or `unsigned long` (64 bits). All bytes of an identifier are
/// hashed, flag and extra byte included; the first from the offset basis, later ones resumed.
template <typename Hash>
class Fnv1aSerializer : public GenericIdTypeSerializer {
    static_assert(std::is_same<Hash, unsigned int>::value || std::is_same<Hash, unsigned long>::value,
                  "FNV-1a is kept in 32 or 64 bits");
    static constexpr bool kWide = sizeof(Hash) == sizeof(std::uint64_t);

public:
    void visit() override {
        const auto length = static_cast<std::size_t>(m_size);
        if (kWide) {
            m_hash = static_cast<Hash>(m_hashStarted ? hashFnv1a64Seeded(m_data, length, m_hash)
                                                     : hashFnv1a64(m_data, length));
        } else {
            m_hash = static_cast<Hash>(
                m_hashStarted ? hashFnv1a32Seeded(m_data, length, static_cast<std::uint32_t>(m_hash))
                              : hashFnv1a32(m_data, length));
        }
        m_hashStarted = true;
    }

    Hash getHash() const { return m_hash; }

private:
    Hash m_hash = 0;
    bool m_hashStarted = false;
};

}}  // namespace idtypes::hash
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
