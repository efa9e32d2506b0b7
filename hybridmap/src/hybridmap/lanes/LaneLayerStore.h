// The entry of lane layers into the hybrid map: keeps the link groups of stored links, has them
// written once and forgets them when their link is purged.
#pragma once

#include "hybridmap/store/LinkDatabaseAccessor.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace hybridmap {

class DatabaseWriter;

/// Used by the map-data thread only.
class LaneLayerStore {
public:
    LaneLayerStore(LinkDatabaseAccessor* linkDatabase, DatabaseWriter* databaseWriter);
    LaneLayerStore(const LaneLayerStore&) = delete;
    LaneLayerStore& operator=(const LaneLayerStore&) = delete;

    /// On return the layer's link groups are those that went to the lane write.
    void addLaneLayer(lvm2::DT_laneLayer_struct& layer);
    void processLaneLayer(lvm2::DT_laneLayer_struct& layer);
    /// Forgets the keys of purged links' link groups; unknown keys are skipped.
    void forgetLinkGroupKeys(const std::vector<std::uint64_t>& keys);

    LinkDatabaseAccessor* linkDatabase() const { return m_linkDatabase; }
    DatabaseWriter* databaseWriter() const { return m_databaseWriter; }

private:
    LinkDatabaseAccessor* m_linkDatabase;
    DatabaseWriter* m_databaseWriter;
    std::unordered_set<std::uint64_t> m_convertedLinkGroupKeys;
};

}  // namespace hybridmap
