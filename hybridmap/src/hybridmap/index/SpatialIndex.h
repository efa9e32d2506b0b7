// The spatial index of the stored links: an R-tree of the boxes of their end points, tagged with
// the links' database slots, and the ingestion step that writes, registers and boxes each link.
#pragma once

#include "hybridmap/lifetime/Lifetime.h"
#include "hybridmap/store/LinkDatabaseAccessor.h"

#include "ara/log/logger.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

namespace hybridmap {

class DatabaseWriter;
struct LinkBoxTree;

/// Insertion and removal run on the map-data thread and hold the tree's lock exclusively,
/// `locate` holds it shared. Lock order: lifetime, then this index, then the link database.
class SpatialIndex {
public:
    static constexpr const char* kContextId = "KISI";
    static constexpr const char* kContextDescription = "KIRO Spatial Index";

    SpatialIndex(DatabaseWriter* writer, LinkDatabaseAccessor* accessor, Lifetime* lifetime);
    SpatialIndex(const SpatialIndex&) = delete;
    SpatialIndex& operator=(const SpatialIndex&) = delete;
    ~SpatialIndex();

    /// Every link of the layer in order; true when each one was inserted. The indices of the
    /// elements that failed go to `failed` when it is given.
    bool insertLinks(lvm2::DT_linkLayerShortRange_struct& layer, std::vector<std::size_t>* failed = nullptr);
    /// Writes one link, registers it with the lifetime structure and inserts its box.
    bool insertLink(const lvm2::DT_link_struct& link, const lvm2::DT_layerInfo_struct& layerInfo);
    /// Inserts the box of the two end points for a slot; both points must carry both coordinates.
    void insertBox(const lvm2::DT_coordinate_struct& first, const lvm2::DT_coordinate_struct& last,
                   std::size_t slot);
    /// The ids of the stored links whose box shares a point with the box.
    std::list<GlobalLinkId> locate(const GeoBox& box);
    /// Removes the purged links from the tree and the database; returns their link-group keys in
    /// the order their values were met.
    std::vector<std::uint64_t> removeLinks(const GeoBox& purgeBox, const LinkIdSet& purged);

    std::size_t size();

private:
    /// Removes the slot's link from the database and its value from the tree; the caller holds the
    /// tree's lock.
    void removeSlot(std::size_t slot, std::vector<std::uint64_t>& keys);

    std::unique_ptr<LinkBoxTree> m_tree;
    /// A box in the 32-bit coordinates it was made from: half the size of the tree's box.
    struct SlotBox {
        std::int32_t minLongitude;
        std::int32_t minLatitude;
        std::int32_t maxLongitude;
        std::int32_t maxLatitude;
    };

    /// The box of every slot with a value in the tree, by slot index.
    std::vector<std::optional<SlotBox>> m_boxes;
    std::shared_mutex m_treeMutex;
    DatabaseWriter* m_writer;
    LinkDatabaseAccessor* m_accessor;
    Lifetime* m_lifetime;
    const ara::log::Logger& m_log;
};

}  // namespace hybridmap
