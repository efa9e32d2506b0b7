#include "hybridmap/match/MatchNetwork.h"

#include "hybridmap/match/Degrees.h"

#include "hybridmap/convert/LinkIds.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace hybridmap::match {

MatchNetwork::MatchNetwork(const std::string& extractPath) : m_network(fixture::loadExtract(extractPath))
{
    if (m_network.links.empty()) {
        throw std::runtime_error(extractPath + ": no drivable way in the extract");
    }
    std::vector<lvm2::DT_linkLayerShortRange_struct> layers = fixture::toLinkLayers(m_network);
    std::size_t index = 0;
    for (const auto& layer : layers) {
        const auto& bases = *layer.layerInfo->referenceBaseList->arrayMember;
        for (const auto& link : *layer.linkLayerShortRange) {
            m_linkIndex.emplace(getLinkId(link, bases), index++);
        }
    }
    m_west = m_south = HUGE_VAL;
    m_east = m_north = -HUGE_VAL;
    for (const fixture::NetworkLink& link : m_network.links) {
        for (const auto& [lon, lat] : link.points) {
            m_west = std::min(m_west, lon);
            m_east = std::max(m_east, lon);
            m_south = std::min(m_south, lat);
            m_north = std::max(m_north, lat);
        }
    }
    const double latMargin = kAreaMarginM / kMetresPerDegree;
    const double widest = std::min(std::max(std::fabs(m_south), std::fabs(m_north)) + latMargin, 89.0);
    const double lonMargin = latMargin / std::cos(widest * kRadiansPerDegree);
    m_west -= lonMargin;
    m_east += lonMargin;
    m_south -= latMargin;
    m_north += latMargin;
    m_store = std::make_unique<fixture::NetworkStore>(m_network.links.size());
    m_stored = m_store->storeLinks(layers);
}

bool MatchNetwork::covers(double lonDeg, double latDeg) const
{
    return lonDeg >= m_west && lonDeg <= m_east && latDeg >= m_south && latDeg <= m_north;
}

const fixture::NetworkLink* MatchNetwork::linkOf(const GlobalLinkId& id) const
{
    const auto found = m_linkIndex.find(id);
    return found == m_linkIndex.end() ? nullptr : &m_network.links[found->second];
}

}  // namespace hybridmap::match
