/*
 * Keeps an intersection either as its id, position and connected link ids or as a whole object.
 * `isBare` makes that choice once, in the constructor, and afterwards a set `m_whole` tells `get`
 * which form to return. The ids keep the order of the connected links, so the rebuilt list has the
 * same order.
 */
#include "hybridmap/store/StoredIntersection.h"

#include "hybridmap/store/StoredBasicLink.h"

#include <algorithm>

namespace hybridmap {

namespace {

/// A default BasicLink but for its id.
bool isBare(const BasicLink& link)
{
    static const BasicLink kDefault;
    // Compares everything but `linkId`, the one member of a connected link that the compact form
    // keeps.
    return hasDefaultRest(link) && link.startIntersectionId == kDefault.startIntersectionId &&
           link.endIntersectionId == kDefault.endIntersectionId && link.startAngle == kDefault.startAngle &&
           link.endAngle == kDefault.endAngle && link.length == kDefault.length && link.auxByte0 == kDefault.auxByte0 &&
           link.attributeFlags == kDefault.attributeFlags && link.linkTypeCode == kDefault.linkTypeCode &&
           link.linkClass == kDefault.linkClass;
}

bool isBare(const Intersection& intersection)
{
    static const Intersection kDefault;
    const auto& links = intersection.getConnectedLinks();
    // `all_of` holds for an empty range, so an intersection without connected links can be compact
    // too, with no ids.
    return intersection.getConditions().empty() &&
           intersection.getTransitionMatrix() == kDefault.getTransitionMatrix() &&
           std::all_of(links.begin(), links.end(), [](const BasicLink& link) { return isBare(link); });
}

}  // namespace

StoredIntersection::StoredIntersection(Intersection&& intersection)
    : m_id(CompactIntersectionId(intersection.getId())), m_position(intersection.getPosition())
{
    if (!isBare(intersection)) {
        // The id and position were already read in the initializer list, before this move empties
        // the source.
        m_whole = std::make_unique<Intersection>(std::move(intersection));
        return;
    }
    m_linkIds.reserve(intersection.getConnectedLinks().size());
    for (const BasicLink& link : intersection.getConnectedLinks()) {
        m_linkIds.emplace_back(link.linkId);
    }
}

Intersection StoredIntersection::get() const
{
    if (m_whole) {
        return *m_whole;
    }
    Intersection intersection(m_id.get(), m_position.getLongitude(), m_position.getLatitude());
    auto& links = intersection.getConnectedLinks();
    // Resizing creates default links, which is what `isBare` required, so only the ids remain to
    // be filled in.
    links.resize(m_linkIds.size());
    for (std::size_t i = 0; i < m_linkIds.size(); ++i) {
        m_linkIds[i].copyTo(links[i].linkId);
    }
    return intersection;
}

}  // namespace hybridmap
