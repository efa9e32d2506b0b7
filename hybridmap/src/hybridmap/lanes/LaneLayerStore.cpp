#include "hybridmap/lanes/LaneLayerStore.h"

namespace hybridmap {

LaneLayerStore::LaneLayerStore(LinkDatabaseAccessor* linkDatabase, DatabaseWriter* databaseWriter)
    : m_linkDatabase(linkDatabase), m_databaseWriter(databaseWriter)
{
}

void LaneLayerStore::addLaneLayer(lvm2::DT_laneLayer_struct& layer)
{
    processLaneLayer(layer);
}

void LaneLayerStore::processLaneLayer(lvm2::DT_laneLayer_struct& layer)
{
    // The lane conversion is not built yet: no link group goes to the lane write.
    if (layer.linkGroups) {
        layer.linkGroups->clear();
    }
}

void LaneLayerStore::forgetLinkGroupKeys(const std::vector<std::uint64_t>& keys)
{
    for (std::uint64_t key : keys) {
        m_convertedLinkGroupKeys.erase(key);
    }
}

}  // namespace hybridmap
