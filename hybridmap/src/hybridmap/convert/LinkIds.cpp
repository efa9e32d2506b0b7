#include "hybridmap/convert/LinkIds.h"

#include "hybridmap/convert/KIRODomainId.h"
#include "hybridmap/convert/Lvm2Lists.h"

#include <algorithm>

namespace hybridmap {

namespace {

constexpr std::uint64_t kMaxLinkNumber = 0xFFFF;
constexpr std::uint8_t kNoSmallest = 0x00;
constexpr std::uint8_t kNoLargest = 0xFF;

const lvm2::Opt<lvm2::DT_featureReferenceList_struct>& nodeLinksAt(const lvm2::DT_link_struct& link, LinkEnd end)
{
    return end == LinkEnd::Start ? link.startNodeLinks : link.endNodeLinks;
}

/// The reference base at `index` of the layer information, or null.
const lvm2::DT_referenceBase_struct* referenceBaseAt(const lvm2::DT_layerInfo_struct& layerInfo, std::uint8_t index)
{
    if (!layerInfo.referenceBaseList || !layerInfo.referenceBaseList->arrayMember) {
        return nullptr;
    }
    const auto& bases = *layerInfo.referenceBaseList->arrayMember;
    return index < bases.size() ? &bases[index] : nullptr;
}

}  // namespace

GlobalLinkId getLinkId(const lvm2::DT_link_struct& link, const ReferenceBases& bases)
{
    if (!link.linkId || !link.shapePoints) {
        return GlobalLinkId{};
    }
    return toGlobalLinkId(*link.linkId, bases);
}

GlobalLinkId toGlobalLinkId(const lvm2::DT_featureReference_struct& reference, const ReferenceBases& bases)
{
    GlobalLinkId id;
    if (!reference.featureNumber || !reference.referenceBaseIndex || *reference.referenceBaseIndex >= bases.size()) {
        return id;
    }
    const lvm2::DT_referenceBase_struct& base = bases[*reference.referenceBaseIndex];
    if (!base.domainPart0 || !base.domainPart1 || !base.linkIdPrefix || *reference.featureNumber > kMaxLinkNumber) {
        return id;
    }
    id.domainId = KIRODomainId(*base.domainPart0, *base.domainPart1);
    const std::uint32_t prefix = *base.linkIdPrefix;
    const auto number = static_cast<std::uint16_t>(*reference.featureNumber);
    for (std::size_t i = 0; i < 4; ++i) {
        id.linkId[i] = static_cast<std::uint8_t>(prefix >> (8 * i));
    }
    id.linkId[4] = static_cast<std::uint8_t>(number);
    id.linkId[5] = static_cast<std::uint8_t>(number >> 8);
    return id;
}

GlobalIntersectionId makeIntersectionId(const lvm2::DT_link_struct& link,
                                        const lvm2::Opt<lvm2::DT_featureReferenceList_struct>& nodeLinks,
                                        const lvm2::DT_layerInfo_struct& layerInfo,
                                        const std::optional<lvm2::DT_coordinate_struct>& nodePoint)
{
    GlobalIntersectionId id;
    // A node no other link shares (a dead end, the edge of the extract) is a node all the same: its
    // id comes from the link's own number alone, so that the link stays matchable.
    if (!hasArray(nodeLinks) || !link.linkId || !link.linkId->featureNumber || !link.linkId->referenceBaseIndex) {
        return id;
    }
    std::vector<lvm2::DT_featureReference_struct> references = *nodeLinks->arrayMember;
    references.push_back(*link.linkId);
    const auto precedes = [](const lvm2::DT_featureReference_struct& x, const lvm2::DT_featureReference_struct& y) {
        return x.featureNumber && y.featureNumber && *x.featureNumber < *y.featureNumber;
    };
    const auto [smallest, largest] = std::minmax_element(references.begin(), references.end(), precedes);
    const std::uint8_t low = smallest->featureNumber ? static_cast<std::uint8_t>(*smallest->featureNumber) : kNoSmallest;
    const std::uint8_t high = largest->featureNumber ? static_cast<std::uint8_t>(*largest->featureNumber) : kNoLargest;

    const lvm2::DT_referenceBase_struct* base = referenceBaseAt(layerInfo, *link.linkId->referenceBaseIndex);
    if (base == nullptr) {
        return id;
    }
    id.domainId = KIRODomainId(base->domainPart0.value(), base->domainPart1.value());
    std::uint16_t longitude = 0;
    std::uint16_t latitude = 0;
    if (nodePoint && nodePoint->longitude && nodePoint->latitude) {
        longitude = static_cast<std::uint16_t>(*nodePoint->longitude);
        latitude = static_cast<std::uint16_t>(*nodePoint->latitude);
    }
    id.intersectionId[0] = static_cast<std::uint8_t>(longitude);
    id.intersectionId[1] = static_cast<std::uint8_t>(longitude >> 8);
    id.intersectionId[2] = static_cast<std::uint8_t>(latitude);
    id.intersectionId[3] = static_cast<std::uint8_t>(latitude >> 8);
    id.intersectionId[4] = high;
    id.intersectionId[5] = low;
    return id;
}

std::optional<Intersection> convertIntersection(const lvm2::DT_link_struct& link, const GlobalIntersectionId& id,
                                                const lvm2::DT_layerInfo_struct& layerInfo, LinkEnd end)
{
    const auto& nodeLinks = nodeLinksAt(link, end);
    if (!layerInfo.referenceBaseList || !layerInfo.referenceBaseList->arrayMember || !hasArray(nodeLinks) ||
        !link.linkId) {
        return std::nullopt;
    }
    const ReferenceBases& bases = *layerInfo.referenceBaseList->arrayMember;
    std::vector<BasicLink> links;
    links.reserve(nodeLinks->arrayMember->size() + 1);
    for (const auto& reference : *nodeLinks->arrayMember) {
        links.emplace_back();
        links.back().linkId = toGlobalLinkId(reference, bases);
    }
    links.emplace_back();
    links.back().linkId = toGlobalLinkId(*link.linkId, bases);

    if (!link.shapePoints || !link.shapePoints->arrayMember || link.shapePoints->arrayMember->empty()) {
        return std::nullopt;
    }
    const auto& points = *link.shapePoints->arrayMember;
    const lvm2::DT_coordinate_struct& point = end == LinkEnd::Start ? points.front() : points.back();
    Intersection intersection(id, point.longitude.value(), point.latitude.value());
    intersection.getConnectedLinks() = std::move(links);
    return intersection;
}

}  // namespace hybridmap
