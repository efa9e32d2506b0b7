// A link or intersection id as the link store keeps it: its fifteen bytes, without the virtual
// tables that make a middleware id forty bytes.
#pragma once

#include "hybridmap/store/MapTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hybridmap {

/// The local part of a global id: the link id of a link, the intersection id of an intersection.
inline const mw::routing::LinkId& localPart(const GlobalLinkId& id) { return id.linkId; }
inline mw::routing::LinkId& localPart(GlobalLinkId& id) { return id.linkId; }
inline const mw::routing::IntersectionId& localPart(const GlobalIntersectionId& id) { return id.intersectionId; }
inline mw::routing::IntersectionId& localPart(GlobalIntersectionId& id) { return id.intersectionId; }

/// Holds the domain's nine bytes (eight id bytes and the flag) and the six local bytes as given,
/// so that `get` gives back an id equal to the one it was made from, byte for byte. Equality and
/// order are those of the global id: an invalid domain's bytes do not count.
template <typename GlobalId>
class CompactGlobalId {
public:
    static constexpr std::size_t kDomainBytes = DomainId::kSize;
    static constexpr std::size_t kLocalBytes = 6;

    /// The unset id.
    CompactGlobalId() : CompactGlobalId(GlobalId()) {}
    explicit CompactGlobalId(const GlobalId& id)
    {
        std::memcpy(m_bytes.data(), id.domainId.data(), kDomainBytes);
        std::memcpy(m_bytes.data() + kDomainBytes, localPart(id).data(), kLocalBytes);
    }

    GlobalId get() const
    {
        GlobalId id;
        copyTo(id);
        return id;
    }
    /// Writes the bytes into an id that exists already, such as a member of a link being read.
    void copyTo(GlobalId& id) const
    {
        std::memcpy(id.domainId.data(), m_bytes.data(), kDomainBytes);
        std::memcpy(localPart(id).data(), m_bytes.data() + kDomainBytes, kLocalBytes);
    }

    bool isValid() const { return (m_bytes[kDomainBytes - 1] & DomainId::kValidMask) != 0; }

    friend bool operator==(const CompactGlobalId& a, const CompactGlobalId& b)
    {
        return a.isValid() == b.isValid() && (!a.isValid() || a.domainKey() == b.domainKey()) &&
               a.localKey() == b.localKey();
    }
    friend bool operator!=(const CompactGlobalId& a, const CompactGlobalId& b) { return !(a == b); }
    /// Invalid domains first, by their local bytes; then by domain bytes and local bytes.
    friend bool operator<(const CompactGlobalId& a, const CompactGlobalId& b)
    {
        if (a.isValid() != b.isValid()) {
            return !a.isValid();
        }
        if (a.isValid() && a.domainKey() != b.domainKey()) {
            return a.domainKey() < b.domainKey();
        }
        return a.localKey() < b.localKey();
    }

    /// FNV-1a over the form equality sees: the valid flag, the domain's id bytes when valid, the
    /// local bytes.
    std::size_t hash() const
    {
        constexpr std::uint64_t kOffset = 14695981039346656037ULL;
        constexpr std::uint64_t kPrime = 1099511628211ULL;
        std::uint64_t hash = (kOffset ^ (isValid() ? 1U : 0U)) * kPrime;
        const auto add = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                hash = (hash ^ m_bytes[i]) * kPrime;
            }
        };
        if (isValid()) {
            add(0, kDomainBytes - 1);
        }
        add(kDomainBytes, m_bytes.size());
        return static_cast<std::size_t>(hash);
    }

private:
    /// Bytes from `from` on as one big-endian number: numbers compare as the bytes do, unsigned
    /// in memory order, without a call to memcmp for every step of a tree search.
    std::uint64_t key(std::size_t from, std::size_t count) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            value = value << 8U | m_bytes[i];
        }
        return value;
    }
    /// The domain's eight id bytes (the flag byte left out).
    std::uint64_t domainKey() const { return key(0, kDomainBytes - 1); }
    std::uint64_t localKey() const { return key(kDomainBytes, kLocalBytes); }

    std::array<std::uint8_t, kDomainBytes + kLocalBytes> m_bytes;
};

using CompactLinkId = CompactGlobalId<GlobalLinkId>;
using CompactIntersectionId = CompactGlobalId<GlobalIntersectionId>;

/// The hash of compact ids for unordered containers.
struct CompactIdHash {
    template <typename GlobalId>
    std::size_t operator()(const CompactGlobalId<GlobalId>& id) const
    {
        return id.hash();
    }
};

}  // namespace hybridmap
