// A link's middleware description as the link store keeps it: the values the link conversion
// writes, in their own widths, instead of a whole BasicLink of some 300 bytes.
#pragma once

#include "hybridmap/store/CompactId.h"

#include <cstdint>
#include <memory>

namespace hybridmap {

/// Gives back a BasicLink equal, member by member, to the one it was made from. One whose area,
/// time zone and further bytes and values are those of a default BasicLink (as every converted
/// link's are) is held as its ids, angles, length, flags, type, class and first byte (80 bytes);
/// any other is held whole.
/// The members that the compact form does not hold (area, time zone, the second to fourth byte,
/// the word and the values) are those of a default BasicLink.
bool hasDefaultRest(const BasicLink& link);

class StoredBasicLink {
public:
    /// A default BasicLink.
    StoredBasicLink() : StoredBasicLink(BasicLink()) {}
    explicit StoredBasicLink(const BasicLink& link);
    StoredBasicLink(const StoredBasicLink&) = delete;
    StoredBasicLink& operator=(const StoredBasicLink&) = delete;
    StoredBasicLink(StoredBasicLink&&) = default;
    StoredBasicLink& operator=(StoredBasicLink&&) = default;
    ~StoredBasicLink();

    BasicLink get() const;
    /// The link's id, without building the whole link.
    const CompactLinkId& linkId() const { return m_linkId; }

private:
    std::uint64_t m_attributeFlags = 0;
    std::unique_ptr<BasicLink> m_whole;
    std::int32_t m_startAngle = 0;
    std::int32_t m_endAngle = 0;
    std::int32_t m_length = 0;
    std::int32_t m_linkTypeCode = 0;
    CompactLinkId m_linkId;
    CompactIntersectionId m_startIntersectionId;
    CompactIntersectionId m_endIntersectionId;
    std::uint8_t m_linkClass = 0;
    std::uint8_t m_auxByte0 = 0;
};

}  // namespace hybridmap
