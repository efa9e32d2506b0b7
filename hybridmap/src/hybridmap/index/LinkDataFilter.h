// The entry of link layers into the hybrid map: refuses incomplete layers, drops links it has
// taken already and hands the rest to the spatial index; forgets purged links again.
#pragma once

#include "hybridmap/lifetime/Lifetime.h"

#include "ara/log/logger.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace hybridmap {

class SpatialIndex;

/// Used by the map-data thread only.
class LinkDataFilter {
public:
    static constexpr const char* kContextId = "LDF";
    static constexpr const char* kContextDescription = "LinkDataFilter";

    explicit LinkDataFilter(SpatialIndex* spatialIndex);
    LinkDataFilter(const LinkDataFilter&) = delete;
    LinkDataFilter& operator=(const LinkDataFilter&) = delete;

    /// Stores the new links of one layer; duplicate elements are erased from the layer.
    void storeLinks(lvm2::DT_linkLayerShortRange_struct& layer);
    /// Forgets the purged ids and has the spatial index remove them; returns their link-group keys.
    std::vector<std::uint64_t> removeLinks(const GeoBox& purgeBox, const LinkIdSet& purged);

    bool isStored(const GlobalLinkId& id) const { return m_storedLinks.count(CompactLinkId(id)) != 0; }

private:
    const ara::log::Logger& m_log;
    std::unordered_set<CompactLinkId, CompactIdHash> m_storedLinks;
    SpatialIndex* m_spatialIndex;
};

}  // namespace hybridmap
