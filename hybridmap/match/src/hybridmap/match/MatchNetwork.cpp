#include "hybridmap/match/MatchNetwork.h"

#include "hybridmap/convert/LinkIds.h"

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
    m_store = std::make_unique<fixture::NetworkStore>(m_network.links.size());
    m_stored = m_store->storeLinks(layers);
}

const fixture::NetworkLink* MatchNetwork::linkOf(const GlobalLinkId& id) const
{
    const auto found = m_linkIndex.find(id);
    return found == m_linkIndex.end() ? nullptr : &m_network.links[found->second];
}

}  // namespace hybridmap::match
