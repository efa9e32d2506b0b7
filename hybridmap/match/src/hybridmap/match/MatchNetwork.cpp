#include "hybridmap/match/MatchNetwork.h"

#include "hybridmap/match/Degrees.h"

#include "hybridmap/convert/LinkIds.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace hybridmap::match {

MatchNetwork::MatchNetwork(const std::string& extractPath)
    : m_extractPath(extractPath), m_network(osm::loadExtract(extractPath))
{
    if (m_network.links.empty()) {
        throw std::runtime_error(extractPath + ": no drivable way in the extract");
    }
    // One layer at a time: the layers of a whole city take more memory than the stored links.
    const osm::LinkLayers layers(m_network);
    m_store = std::make_unique<osm::NetworkStore>(m_network.links.size());
    m_linkIndex.reserve(m_network.links.size());
    std::uint32_t index = 0;
    for (std::size_t number = 0; number < layers.size(); ++number) {
        std::vector<lvm2::DT_linkLayerShortRange_struct> layer{layers.layer(number)};
        const auto& bases = *layer[0].layerInfo->referenceBaseList->arrayMember;
        for (const auto& link : *layer[0].linkLayerShortRange) {
            m_linkIndex.emplace_back(CompactLinkId(getLinkId(link, bases)), index++);
        }
        m_stored = m_store->storeLinks(layer);
    }
    // The first link of an id is the one it stands for.
    std::stable_sort(m_linkIndex.begin(), m_linkIndex.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_west = m_south = HUGE_VAL;
    m_east = m_north = -HUGE_VAL;
    for (const osm::NetworkLink& link : m_network.links) {
        for (const auto& [lon, lat] : link.points) {
            m_west = std::min(m_west, lon);
            m_east = std::max(m_east, lon);
            m_south = std::min(m_south, lat);
            m_north = std::max(m_north, lat);
        }
    }
    const double latMargin = kAreaMarginM / kMetresPerDegreeOnTheMeanSphere;
    const double widest = std::min(std::max(std::fabs(m_south), std::fabs(m_north)) + latMargin, 89.0);
    const double lonMargin = latMargin / std::cos(widest * kRadiansPerDegree);
    m_west -= lonMargin;
    m_east += lonMargin;
    m_south -= latMargin;
    m_north += latMargin;
}

bool MatchNetwork::covers(double lonDeg, double latDeg) const
{
    return lonDeg >= m_west && lonDeg <= m_east && latDeg >= m_south && latDeg <= m_north;
}

const osm::NetworkLink* MatchNetwork::linkOf(const GlobalLinkId& id) const
{
    const CompactLinkId key(id);
    const auto found = std::lower_bound(m_linkIndex.begin(), m_linkIndex.end(), key,
                                        [](const auto& entry, const CompactLinkId& k) { return entry.first < k; });
    return found == m_linkIndex.end() || key < found->first ? nullptr : &m_network.links[found->second];
}

}  // namespace hybridmap::match
