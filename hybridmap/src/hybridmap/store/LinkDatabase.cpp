#include "hybridmap/store/LinkDatabase.h"

#include <algorithm>

namespace hybridmap {

LinkDatabase::LinkDatabase(std::size_t slotReserve, std::size_t freeSlotReserve)
{
    m_slots.reserve(slotReserve);
    m_freeSlots.reserve(freeSlotReserve);
}

LinkDatabase::~LinkDatabase()
{
    for (auto& slot : m_slots) {
        if (slot) {
            slot->object->release();
        }
    }
    for (auto& entry : m_laneInfos) {
        entry.second->release();
    }
}

std::size_t LinkDatabase::insertLink(MetadataItem& item)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    LinkRecord record{item.linkId, item.startIntersectionId, item.endIntersectionId, item.object};
    std::size_t slot = m_slots.size();
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        m_slots[slot] = record;
    } else {
        m_slots.emplace_back(record);
    }
    m_linkObjects.emplace(item.linkId, item.object);
    addIntersection(item.startIntersectionId, std::move(item.startIntersection), item.linkId);
    addIntersection(item.endIntersectionId, std::move(item.endIntersection), item.linkId);
    return slot;
}

void LinkDatabase::addIntersection(const GlobalIntersectionId& id, Intersection&& intersection,
                                   const GlobalLinkId& linkId)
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

std::optional<LinkObject*> LinkDatabase::findLink(const GlobalLinkId& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_linkObjects.find(id);
    if (found == m_linkObjects.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<LinkObject*> LinkDatabase::getLinkObject(std::size_t slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot >= m_slots.size() || !m_slots[slot]) {
        return std::nullopt;
    }
    return m_slots[slot]->object;
}

std::optional<LinkLaneInfoList*> LinkDatabase::findLaneInfo(const GlobalLinkId& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_laneInfos.find(id);
    if (found == m_laneInfos.end()) {
        return std::nullopt;
    }
    return found->second;
}

void LinkDatabase::addLaneInfo(const GlobalLinkId& id, LinkLaneInfoList* list, LinkGroupKeys&& keys)
{
    if (list == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    LinkGroupKeys& kept = m_linkGroupKeys[id];
    kept.insert(kept.end(), keys.begin(), keys.end());
    const auto [entry, inserted] = m_laneInfos.emplace(id, list);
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
    const auto found = m_intersections.find(id);
    if (found == m_intersections.end()) {
        return std::nullopt;
    }
    return found->second.intersection.get();
}

void LinkDatabase::removeLinkFromIntersection(const GlobalIntersectionId& id, const GlobalLinkId& linkId)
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

std::optional<LinkDatabase::LinkGroupKeys> LinkDatabase::removeLink(std::size_t slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot >= m_slots.size() || !m_slots[slot]) {
        return std::nullopt;
    }
    const LinkRecord record = *m_slots[slot];
    // Only the entry that names this slot's object: a second slot under the same id keeps its own.
    const auto indexed = m_linkObjects.find(record.linkId);
    if (indexed != m_linkObjects.end() && indexed->second == record.object) {
        m_linkObjects.erase(indexed);
    }
    removeLinkFromIntersection(record.startIntersectionId, record.linkId);
    removeLinkFromIntersection(record.endIntersectionId, record.linkId);
    record.object->release();

    LinkGroupKeys keys;
    const auto lanes = m_laneInfos.find(record.linkId);
    if (lanes != m_laneInfos.end()) {
        lanes->second->release();
        const auto recorded = m_linkGroupKeys.find(record.linkId);
        if (recorded != m_linkGroupKeys.end()) {
            keys = std::move(recorded->second);
            m_linkGroupKeys.erase(recorded);
        }
        m_laneInfos.erase(lanes);
    }
    m_slots[slot] = boost::none;
    m_freeSlots.push_back(slot);
    return keys;
}

std::size_t LinkDatabase::slotCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slots.size();
}

}  // namespace hybridmap
