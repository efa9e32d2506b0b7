/*
 * Lets a link reach the spatial index once until it is purged, by keeping the ids of accepted
 * links in m_storedLinks. storeLinks marks the ids, shrinks the caller's layer to its new links
 * and passes that on; ids whose insertion fails are unmarked. removeLinks unmarks purged ids
 * before the index deletes their data.
 */
#include "hybridmap/index/LinkDataFilter.h"

#include "hybridmap/convert/LinkIds.h"
#include "hybridmap/index/SpatialIndex.h"

#include "ara/log/logging.h"

#include <utility>

namespace hybridmap {

namespace {

constexpr const char* kMissingLayerInfo = "Can't store incomplete data. Missing layerInfo/linkLayerShortRange";
constexpr const char* kMissingReferenceBases = "Can't store incomplete data. Missing referenceBaseList/arrayMember";
constexpr const char* kDuplicate = "Trying to add duplicate link.";
constexpr const char* kNotAllInserted = "Not all links were inserted correctly.";

}  // namespace

LinkDataFilter::LinkDataFilter(SpatialIndex* spatialIndex)
    : m_log(ara::log::CreateLogger(kContextId, kContextDescription)), m_spatialIndex(spatialIndex)
{
    m_storedLinks.max_load_factor(1.0F);
}

void LinkDataFilter::storeLinks(lvm2::DT_linkLayerShortRange_struct& layer)
{
    if (!layer.layerInfo || !layer.linkLayerShortRange) {
        m_log.LogError() << kMissingLayerInfo;
        return;
    }
    const auto& bases = layer.layerInfo->referenceBaseList;
    if (!bases || !bases->arrayMember) {
        m_log.LogError() << kMissingReferenceBases;
        return;
    }
    auto& links = *layer.linkLayerShortRange;
    std::vector<CompactLinkId> kept;
    kept.reserve(links.size());
    std::size_t next = 0;
    // Compacts the layer in place, keeping the order. For ids A, B, A, C the second A is skipped,
    // C moves from index 2+1 to index 2, and next ends at 3, where the tail is erased.
    for (std::size_t i = 0; i < links.size(); ++i) {
        const CompactLinkId id(getLinkId(links[i], *bases->arrayMember));
        // The insert tests and marks in one step, so a repeat within the same layer is caught as
        // well as one from an earlier layer.
        if (!m_storedLinks.insert(id).second) {
            m_log.LogInfo() << kDuplicate;
            continue;
        }
        if (next != i) {
            links[next] = std::move(links[i]);
        }
        ++next;
        kept.push_back(id);
    }
    links.erase(links.begin() + static_cast<std::ptrdiff_t>(next), links.end());
    if (links.empty()) {
        return;
    }
    std::vector<std::size_t> failed;
    if (!m_spatialIndex->insertLinks(layer, &failed)) {
        // A link that was not stored may come again with a later layer.
        for (std::size_t index : failed) {
            // The reported indices count positions in the compacted layer, and kept was filled in
            // step with it, so they fit kept directly.
            m_storedLinks.erase(kept[index]);
        }
        m_log.LogInfo() << kNotAllInserted;
    }
}

std::vector<std::uint64_t> LinkDataFilter::removeLinks(const GeoBox& purgeBox, const LinkIdSet& purged)
{
    for (const GlobalLinkId& id : purged) {
        m_storedLinks.erase(CompactLinkId(id));
    }
    return m_spatialIndex->removeLinks(purgeBox, purged);
}

}  // namespace hybridmap
