// The entry of lane layers into the hybrid map: keeps the link groups of stored links, has them
// written once and forgets them when their link is purged; link groups of links not stored yet
// are set aside and tried again after later link layers.
#pragma once

#include "hybridmap/store/LinkDatabaseAccessor.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_set>
#include <vector>

namespace hybridmap {

class DatabaseWriter;

/// Used by the map-data thread only.
class LaneLayerStore {
public:
    /// How many layers of set-aside link groups are kept; a further one overwrites the oldest.
    static constexpr std::size_t kSetAsideLayers = 10;

    LaneLayerStore(LinkDatabaseAccessor* linkDatabase, DatabaseWriter* databaseWriter);
    LaneLayerStore(const LaneLayerStore&) = delete;
    LaneLayerStore& operator=(const LaneLayerStore&) = delete;

    /// On return the layer's link groups are those that went to the lane write. An incomplete
    /// layer is dropped without a report.
    void addLaneLayer(lvm2::DT_laneLayer_struct& layer);
    void processLaneLayer(lvm2::DT_laneLayer_struct& layer);
    /// Has the set-aside link groups whose link is stored now written; the others stay set aside.
    /// The map-data thread calls this after the link layers of each pass.
    void convertSetAsideLinkGroups();
    /// Forgets the keys of purged links' link groups; unknown keys are skipped.
    void forgetLinkGroupKeys(const std::vector<std::uint64_t>& keys);

    LinkDatabaseAccessor* linkDatabase() const { return m_linkDatabase; }
    DatabaseWriter* databaseWriter() const { return m_databaseWriter; }
    bool isConverted(std::uint64_t key) const { return m_convertedLinkGroupKeys.count(key) != 0; }
    std::size_t convertedKeyCount() const { return m_convertedLinkGroupKeys.size(); }
    std::size_t setAsideLayerCount() const { return m_setAside.size(); }

private:
    void setAside(const lvm2::DT_laneLayer_struct& layer, std::vector<lvm2::DT_linkGroup_struct>&& linkGroups);

    LinkDatabaseAccessor* m_linkDatabase;
    DatabaseWriter* m_databaseWriter;
    std::unordered_set<std::uint64_t> m_convertedLinkGroupKeys;
    std::deque<lvm2::DT_laneLayer_struct> m_setAside;
};

}  // namespace hybridmap
