/*
 * Keeps link objects in numbered slots and finds them by slot or by id, beside the intersections
 * they touch, their lane lists and the group keys of those lists. insertLink fills a slot and
 * returns its number; removeLink takes that number and undoes the link's entries in the other
 * tables. The public methods lock one mutex, and the private intersection helpers rely on their
 * caller holding it. Objects and lane lists handed in belong to the database, which releases them
 * on removal or destruction.
 */
#include "hybridmap/store/LinkDatabase.h"

#include <algorithm>

namespace hybridmap {

LinkDatabase::LinkDatabase(std::size_t slotReserve, std::size_t freeSlotReserve)
{
    // Only capacity is set aside: the slot list stays empty, so numbering still starts at 0.
    m_slots.reserve(slotReserve);
    m_freeSlots.reserve(freeSlotReserve);
}

// Objects are released through the slots alone, since the id index points to the same objects and
// a second pass would release them twice. No lock is taken, so other threads must have finished
// with the database.
LinkDatabase::~LinkDatabase()
{
    for (LinkObject* object : m_slots) {
        if (object != nullptr) {
            object->release();
        }
    }
    for (auto& entry : m_laneInfos) {
        entry.second->release();
    }
}

// The slot freed last is reused first: with slots 0, 1 and 2 filled and 1 removed, the next insert
// returns 1, the one after it 3. The object must be non-null, because a null slot counts as empty.
std::size_t LinkDatabase::insertLink(MetadataItem& item)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t slot = m_slots.size();
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        m_slots[slot] = item.object;
    } else {
        m_slots.push_back(item.object);
    }
    const CompactLinkId linkId(item.linkId);
    // emplace leaves an existing entry alone, so under a duplicate id findLink keeps giving the
    // first object and the new one is reached by its slot.
    m_linkObjects.emplace(linkId, item.object);
    addIntersection(CompactIntersectionId(item.startIntersectionId), std::move(item.startIntersection), linkId);
    addIntersection(CompactIntersectionId(item.endIntersectionId), std::move(item.endIntersection), linkId);
    return slot;
}

// The first link to bring an intersection supplies its data; later ones only add their id. A link
// that starts and ends at the same intersection is listed once. The caller holds the mutex, which
// must not be locked again here.
void LinkDatabase::addIntersection(const CompactIntersectionId& id, Intersection&& intersection,
                                   const CompactLinkId& linkId)
{
    auto found = m_intersections.find(id);
    if (found == m_intersections.end()) {
        m_intersections.emplace(id, IntersectionEntry{StoredIntersection(std::move(intersection)), {linkId}});
        return;
    }
    auto& links = found->second.links;
    if (std::find(links.begin(), links.end(), linkId) == links.end()) {
        links.push_back(linkId);
    }
}

// The lock covers the lookup only. The pointer handed out is not protected afterwards against a
// removeLink on another thread.
std::optional<LinkObject*> LinkDatabase::findLink(const GlobalLinkId& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_linkObjects.find(CompactLinkId(id));
    if (found == m_linkObjects.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<LinkObject*> LinkDatabase::getLinkObject(std::size_t slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot >= m_slots.size() || m_slots[slot] == nullptr) {
        return std::nullopt;
    }
    return m_slots[slot];
}

std::optional<LinkLaneInfoList*> LinkDatabase::findLaneInfo(const GlobalLinkId& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_laneInfos.find(CompactLinkId(id));
    if (found == m_laneInfos.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Takes over the list, which the caller must not release afterwards. With a null list nothing is
// recorded, not even the keys.
void LinkDatabase::addLaneInfo(const GlobalLinkId& id, LinkLaneInfoList* list, LinkGroupKeys&& keys)
{
    if (list == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const CompactLinkId linkId(id);
    LinkGroupKeys& kept = m_linkGroupKeys[linkId];
    kept.insert(kept.end(), keys.begin(), keys.end());
    const auto [entry, inserted] = m_laneInfos.emplace(linkId, list);
    if (!inserted) {
        // A later write for a link with lane data: its lane groups join the stored list, and its
        // keys stay with the link, so that a purge hands them back for a new conversion.
        entry->second->takeOver(*list);
        list->release();
    }
}

std::optional<Intersection> LinkDatabase::findIntersection(const GlobalIntersectionId& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_intersections.find(CompactIntersectionId(id));
    if (found == m_intersections.end()) {
        return std::nullopt;
    }
    return found->second.intersection.get();
}

// An intersection goes with its last link. For a link with the same start and end, the first call
// may erase the entry and the second then finds nothing and returns.
void LinkDatabase::removeLinkFromIntersection(const CompactIntersectionId& id, const CompactLinkId& linkId)
{
    auto found = m_intersections.find(id);
    if (found == m_intersections.end()) {
        return;
    }
    auto& links = found->second.links;
    const auto link = std::find(links.begin(), links.end(), linkId);
    if (link != links.end()) {
        links.erase(link);
    }
    if (links.empty()) {
        m_intersections.erase(found);
    }
}

// Nothing means the slot is out of range or already empty; an empty key list means the link was
// removed but had no lane data.
std::optional<LinkDatabase::LinkGroupKeys> LinkDatabase::removeLink(std::size_t slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot >= m_slots.size() || m_slots[slot] == nullptr) {
        return std::nullopt;
    }
    LinkObject* object = m_slots[slot];
    // Copied out because the id is still needed for the lane tables after the object is released;
    // the intersection ids are likewise read before the release.
    const CompactLinkId linkId = object->basicLink.linkId();
    // Only the entry that names this slot's object: a second slot under the same id keeps its own.
    const auto indexed = m_linkObjects.find(linkId);
    if (indexed != m_linkObjects.end() && indexed->second == object) {
        m_linkObjects.erase(indexed);
    }
    removeLinkFromIntersection(object->startIntersectionId, linkId);
    removeLinkFromIntersection(object->endIntersectionId, linkId);
    object->release();

    LinkGroupKeys keys;
    const auto lanes = m_laneInfos.find(linkId);
    if (lanes != m_laneInfos.end()) {
        lanes->second->release();
        const auto recorded = m_linkGroupKeys.find(linkId);
        if (recorded != m_linkGroupKeys.end()) {
            keys = std::move(recorded->second);
            m_linkGroupKeys.erase(recorded);
        }
        m_laneInfos.erase(lanes);
    }
    // The slot is emptied rather than erased, so the numbers of the other slots stay valid.
    m_slots[slot] = nullptr;
    m_freeSlots.push_back(slot);
    return keys;
}

// Counts emptied slots as well, so it is the upper bound for walking the slots, not the number of
// links: three inserts and one removal still give 3.
std::size_t LinkDatabase::slotCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slots.size();
}

}  // namespace hybridmap
