/*
 * Builds the link part that a reference names, reduces it to a link id and matches list entries
 * against it. The part carries direction, domain and seven feature bytes; the link id drops the
 * direction and the extra byte, so both directions of a link share one id, while the match
 * compares them too.
 */
#include "hybridmap/lanes/LinkPartIds.h"

#include "hybridmap/convert/KIRODomainId.h"

namespace hybridmap {

namespace {

constexpr std::int32_t kAlongGeometry = 1;
constexpr std::int32_t kAgainstGeometry = 2;
constexpr std::int32_t kNoDirection = 0;
constexpr std::uint8_t kRoadFeatureExtraByte = 1;
constexpr std::size_t kLinkIdBytes = 6;

}  // namespace

DirectedRoadFeatureId makeLinkPart(const lvm2::DT_referenceBase_struct& base, const lvm2::Opt<bool>& direction,
                                   std::uint16_t number)
{
    DirectedRoadFeatureId part;
    // The early return leaves domain and feature as default-constructed, from which linkIdOfPart
    // gives the invalid id.
    if (!base.domainPart0 || !base.domainPart1 || !base.linkIdPrefix) {
        part.direction = kNoDirection;
        return part;
    }
    part.direction = direction && *direction ? kAlongGeometry : kAgainstGeometry;
    part.roadFeatureId.domainId = KIRODomainId(*base.domainPart0, *base.domainPart1);
    auto& feature = part.roadFeatureId.roadFeatureId;
    const std::uint32_t prefix = *base.linkIdPrefix;
    // The least significant byte goes first: prefix 0xAABBCCDD with number 12 gives DD CC BB AA 0C
    // 00.
    for (std::size_t i = 0; i < 4; ++i) {
        feature[i] = static_cast<std::uint8_t>(prefix >> (8 * i));
    }
    feature[4] = static_cast<std::uint8_t>(number);
    feature[5] = static_cast<std::uint8_t>(number >> 8);
    feature.setExtraByte(kRoadFeatureExtraByte);
    return part;
}

GlobalLinkId linkIdOfPart(const DirectedRoadFeatureId& part)
{
    GlobalLinkId id;
    id.domainId = part.roadFeatureId.domainId;
    if (id.domainId.isValid()) {
        for (std::size_t i = 0; i < kLinkIdBytes; ++i) {
            id.linkId[i] = part.roadFeatureId.roadFeatureId[i];
        }
    }
    return id;
}

bool describesPart(const LinkLaneInfo& info, const DirectedRoadFeatureId& part)
{
    return info.direction == part.direction && info.domainId == part.roadFeatureId.domainId &&
           info.roadFeatureId.bytes() == part.roadFeatureId.roadFeatureId.bytes();
}

}  // namespace hybridmap
