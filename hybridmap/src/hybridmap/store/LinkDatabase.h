// The store of every link the hybrid map currently knows: slots of link records, the id index, the
// intersections at the links' ends and the lane information of the links.
#pragma once

#include "hybridmap/store/LinkLaneInfoList.h"
#include "hybridmap/store/MetadataItem.h"
#include "hybridmap/store/StoredIntersection.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace hybridmap {

/// Every operation holds the one mutex. The map-data thread is the only writer; readers on other
/// threads copy what they need with the `read...` operations, which run the copy under the mutex
/// so that a purge cannot release the object in between. The database mutex is taken before the
/// pool mutexes, never after.
class LinkDatabase {
public:
    using LinkGroupKeys = std::vector<std::uint64_t>;

    /// Reserves that many slots and free-slot entries.
    LinkDatabase(std::size_t slotReserve, std::size_t freeSlotReserve);
    /// The slots' objects and lists go back to their pools.
    ~LinkDatabase();
    LinkDatabase(const LinkDatabase&) = delete;
    LinkDatabase& operator=(const LinkDatabase&) = delete;

    /// Stores the link in the last freed slot or a new one and returns the slot index; the first
    /// object stored under an id stays the one `findLink` gives.
    std::size_t insertLink(MetadataItem& item);
    /// The object of the id; only for the map-data thread, which alone removes links.
    std::optional<LinkObject*> findLink(const GlobalLinkId& id);
    /// The object of an occupied slot; only for the map-data thread.
    std::optional<LinkObject*> getLinkObject(std::size_t slot);
    /// The lane list of the id; only for the map-data thread.
    std::optional<LinkLaneInfoList*> findLaneInfo(const GlobalLinkId& id);
    /// Records the keys beside those the id has; keeps the list when the id has none yet, else
    /// moves its lane information into the stored list and gives it back to its pool.
    void addLaneInfo(const GlobalLinkId& id, LinkLaneInfoList* list, LinkGroupKeys&& keys);
    /// A copy of the stored intersection.
    std::optional<Intersection> findIntersection(const GlobalIntersectionId& id);
    /// Empties an occupied slot and returns the link-group keys recorded for its link.
    std::optional<LinkGroupKeys> removeLink(std::size_t slot);

    /// `read(const LinkObject&)` under the mutex for the object of the id.
    template <typename Read>
    auto readLink(const GlobalLinkId& id, Read&& read)
        -> std::optional<decltype(read(std::declval<const LinkObject&>()))>
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_linkObjects.find(CompactLinkId(id));
        if (found == m_linkObjects.end()) {
            return std::nullopt;
        }
        return read(static_cast<const LinkObject&>(*found->second));
    }

    /// `read(const LinkObject&)` under the mutex for the object of an occupied slot.
    template <typename Read>
    auto readSlot(std::size_t slot, Read&& read) -> std::optional<decltype(read(std::declval<const LinkObject&>()))>
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (slot >= m_slots.size() || m_slots[slot] == nullptr) {
            return std::nullopt;
        }
        return read(static_cast<const LinkObject&>(*m_slots[slot]));
    }

    /// `read(const LinkLaneInfoList&)` under the mutex for the lane list of the id.
    template <typename Read>
    auto readLaneInfo(const GlobalLinkId& id, Read&& read)
        -> std::optional<decltype(read(std::declval<const LinkLaneInfoList&>()))>
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_laneInfos.find(CompactLinkId(id));
        if (found == m_laneInfos.end()) {
            return std::nullopt;
        }
        return read(static_cast<const LinkLaneInfoList&>(*found->second));
    }

    /// Slots in the table, free ones included.
    std::size_t slotCount();

private:
    struct IntersectionEntry {
        StoredIntersection intersection;
        /// The stored links that name the intersection, each once: a handful, so a small table
        /// serves where a hash set took a bucket array and a node per link.
        std::vector<CompactLinkId> links;
    };

    void addIntersection(const CompactIntersectionId& id, Intersection&& intersection, const CompactLinkId& linkId);
    void removeLinkFromIntersection(const CompactIntersectionId& id, const CompactLinkId& linkId);

    /// The object of each occupied slot, null for a free one: the object holds the link's id and
    /// end ids, so a slot needs nothing else.
    std::vector<LinkObject*> m_slots;
    std::map<CompactLinkId, LinkObject*> m_linkObjects;
    std::map<CompactLinkId, LinkLaneInfoList*> m_laneInfos;
    std::map<CompactIntersectionId, IntersectionEntry> m_intersections;
    std::vector<std::size_t> m_freeSlots;
    std::map<CompactLinkId, LinkGroupKeys> m_linkGroupKeys;
    std::mutex m_mutex;
};

}  // namespace hybridmap
