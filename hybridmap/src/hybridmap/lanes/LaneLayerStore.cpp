/*
 * Takes in lane layers, filters their link groups and hands the rest to the database writer. A
 * group with a usable reference gets a key: a key already converted drops the group, a stored link
 * lets it through, and an unknown link sends it to a bounded queue. Queued layers later run
 * through the same path, and forgetting keys lets the groups of purged links convert again. Keys
 * are recorded before the write and taken back if it fails.
 */
#include "hybridmap/lanes/LaneLayerStore.h"

#include "hybridmap/convert/Lvm2Lists.h"
#include "hybridmap/lanes/LinkPartIds.h"
#include "hybridmap/writer/DatabaseWriter.h"

#include <utility>

namespace hybridmap {

namespace {

// A present but empty group list counts as incomplete. These checks are what allow
// processLaneLayer to dereference the base list and the groups.
bool isComplete(const lvm2::DT_laneLayer_struct& layer)
{
    return layer.linkGroups && !layer.linkGroups->empty() && layer.layerInfo &&
           hasArray(layer.layerInfo->referenceBaseList);
}

}  // namespace

LaneLayerStore::LaneLayerStore(LinkDatabaseAccessor* linkDatabase, DatabaseWriter* databaseWriter)
    : m_linkDatabase(linkDatabase), m_databaseWriter(databaseWriter)
{
}

void LaneLayerStore::addLaneLayer(lvm2::DT_laneLayer_struct& layer)
{
    if (!isComplete(layer)) {
        return;
    }
    processLaneLayer(layer);
}

void LaneLayerStore::processLaneLayer(lvm2::DT_laneLayer_struct& layer)
{
    if (!isComplete(layer)) {
        return;
    }
    const auto& bases = *layer.layerInfo->referenceBaseList->arrayMember;
    auto& groups = *layer.linkGroups;
    LinkGroupMap links;
    std::vector<std::uint64_t> inserted;
    std::vector<lvm2::DT_linkGroup_struct> notStored;
    std::size_t kept = 0;
    for (auto& group : groups) {
        bool stays = true;
        const auto& reference = group.linkReference;
        // A group without a number, an index inside the base list or a prefix cannot be keyed, so
        // it skips the checks below and stays in the layer for the writer.
        if (reference && reference->featureNumber && reference->referenceBaseIndex &&
            *reference->referenceBaseIndex < bases.size() && bases[*reference->referenceBaseIndex].linkIdPrefix) {
            const lvm2::DT_referenceBase_struct& base = bases[*reference->referenceBaseIndex];
            const std::uint64_t key = linkGroupKey(*reference->featureNumber, *base.linkIdPrefix);
            if (m_convertedLinkGroupKeys.count(key) != 0) {
                stays = false;
            } else {
                const GlobalLinkId id =
                    linkIdOfPart(makeLinkPart(base, reference->direction, linkNumberOf(*reference->featureNumber)));
                if (findBasicLink(*m_linkDatabase, id)) {
                    // Recording the key at once also drops a second group with the same key later
                    // in this layer.
                    m_convertedLinkGroupKeys.insert(key);
                    inserted.push_back(key);
                    links[id].push_back(key);
                } else {
                    stays = false;
                    notStored.push_back(std::move(group));
                }
            }
        }
        if (stays) {
            // Kept groups are compacted in place and in order; the test avoids moving a group onto
            // itself.
            if (&groups[kept] != &group) {
                groups[kept] = std::move(group);
            }
            ++kept;
        }
    }
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(kept), groups.end());
    if (!notStored.empty()) {
        setAside(layer, std::move(notStored));
    }
    if (groups.empty()) {
        return;
    }
    if (!m_databaseWriter->writeLaneLayer(layer, links)) {
        // A failed write stores nothing: its link groups may convert when they come again.
        for (std::uint64_t key : inserted) {
            m_convertedLinkGroupKeys.erase(key);
        }
    }
}

void LaneLayerStore::convertSetAsideLinkGroups()
{
    // The queue is swapped out first because processLaneLayer may append to m_setAside during the
    // loop.
    std::deque<lvm2::DT_laneLayer_struct> layers;
    layers.swap(m_setAside);
    for (auto& layer : layers) {
        processLaneLayer(layer);
    }
}

void LaneLayerStore::setAside(const lvm2::DT_laneLayer_struct& layer,
                              std::vector<lvm2::DT_linkGroup_struct>&& linkGroups)
{
    if (m_setAside.size() == kSetAsideLayers) {
        m_setAside.pop_front();
    }
    lvm2::DT_laneLayer_struct copy;
    // Copied, not moved, since the caller may still write this layer; the base list is needed to
    // resolve the groups on a later try.
    copy.header = layer.header;
    copy.layerInfo = layer.layerInfo;
    copy.linkGroups = std::move(linkGroups);
    m_setAside.push_back(std::move(copy));
}

void LaneLayerStore::forgetLinkGroupKeys(const std::vector<std::uint64_t>& keys)
{
    for (std::uint64_t key : keys) {
        m_convertedLinkGroupKeys.erase(key);
    }
}

}  // namespace hybridmap
