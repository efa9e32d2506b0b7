/*
 * Finds stored links by area, using an R-tree whose values pair a link's box with its database
 * slot. insertLinks writes each link to the database, registers it with the lifetime and adds its
 * box last; locate turns the slots of intersecting boxes back into link ids. removeLinks deletes
 * the database entry and the box together. m_treeMutex guards the tree and m_boxes, which
 * remembers the box of each slot so that its tree value can be rebuilt for removal.
 */
#include "hybridmap/index/SpatialIndex.h"

#include "hybridmap/index/LinkBoxTree.h"

#include "hybridmap/writer/DatabaseWriter.h"

#include "ara/log/logging.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace hybridmap {

namespace bgi = boost::geometry::index;

namespace {

constexpr const char* kInsertFailed = "Error while inserting link to RTree.";
constexpr const char* kLocateReturning = "SpatialIndex::locate returning ";
constexpr const char* kOutOf = " out of ";
constexpr const char* kLinksInTree = " links in the Rtree";

bool hasBothCoordinates(const lvm2::DT_coordinate_struct& point)
{
    return point.longitude.has_value() && point.latitude.has_value();
}

/// The element carries what its box and its id need.
bool isInsertable(const lvm2::DT_link_struct& link)
{
    // The empty check must come before front() and back(). A single shape point is enough: it is
    // then both first and last, and the box shrinks to a point.
    if (!link.shapePoints || !link.shapePoints->arrayMember || link.shapePoints->arrayMember->empty()) {
        return false;
    }
    const auto& points = *link.shapePoints->arrayMember;
    return hasBothCoordinates(points.front()) && hasBothCoordinates(points.back()) && link.linkId &&
           link.linkId->featureNumber.has_value();
}

using Box = LinkBoxTree::Box;
using Point = LinkBoxTree::Point;
using Value = LinkBoxTree::Value;

/// The query box of a GeoBox; nothing for a box whose corners are the wrong way round.
std::optional<Box> queryBox(const GeoBox& box)
{
    const GeoPosition& sw = box.getSouthWest();
    const GeoPosition& ne = box.getNorthEast();
    // Equal corners pass and give a query for a single point or line; a south-west longitude of 10
    // with a north-east one of 5 gives none.
    if (sw.getLongitude() > ne.getLongitude() || sw.getLatitude() > ne.getLatitude()) {
        return std::nullopt;
    }
    return Box(Point(sw.getLongitude(), sw.getLatitude()), Point(ne.getLongitude(), ne.getLatitude()));
}

/// The tree's box of a slot's box in its 32-bit coordinates.
template <typename SlotBox>
Box treeBox(const SlotBox& box)
{
    // Insertion and removal both build their box here, because the tree removes only a value equal
    // to the one stored.
    return Box(Point(box.minLongitude, box.minLatitude), Point(box.maxLongitude, box.maxLatitude));
}

}  // namespace

SpatialIndex::SpatialIndex(DatabaseWriter* writer, LinkDatabaseAccessor* accessor, Lifetime* lifetime)
    : m_tree(std::make_unique<LinkBoxTree>()),
      m_writer(writer),
      m_accessor(accessor),
      m_lifetime(lifetime),
      m_log(ara::log::CreateLogger(kContextId, kContextDescription))
{
}

// Defined here, where LinkBoxTree is complete, as the unique_ptr needs the full type to delete it.
SpatialIndex::~SpatialIndex() = default;

// A failing link does not stop the ones after it. With three links of which the second fails,
// failed receives 1 and the result is false. An incomplete layer also returns false but adds no
// index; an empty list of links returns true.
bool SpatialIndex::insertLinks(lvm2::DT_linkLayerShortRange_struct& layer, std::vector<std::size_t>* failed)
{
    if (!layer.layerInfo || !layer.linkLayerShortRange) {
        return false;
    }
    bool all = true;
    const auto& links = *layer.linkLayerShortRange;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (!insertLink(links[i], *layer.layerInfo)) {
            m_log.LogError() << kInsertFailed;
            all = false;
            if (failed != nullptr) {
                failed->push_back(i);
            }
        }
    }
    return all;
}

bool SpatialIndex::insertLink(const lvm2::DT_link_struct& link, const lvm2::DT_layerInfo_struct& layerInfo)
{
    if (!isInsertable(link) || !layerInfo.referenceBaseList) {
        return false;
    }
    const lvm2::DT_coordinate_struct first = link.shapePoints->arrayMember->front();
    const lvm2::DT_coordinate_struct last = link.shapePoints->arrayMember->back();
    const auto [written, slot] = m_writer->writeLink(link, layerInfo);
    if (!written) {
        return false;
    }
    // The id is read back from the slot, the same way locate and removeLinks get it later. Without
    // an id the link could not be found or purged, so the written entry is taken out again.
    const auto id = m_accessor->getLinkIdOfSlot(slot);
    if (!id) {
        m_writer->database()->removeLink(slot);
        return false;
    }
    // The lifetime learns of the link before its box enters the tree, so locate cannot return a
    // link that has not been registered yet.
    m_lifetime->addLink(*id);
    insertBox(first, last, slot);
    return true;
}

void SpatialIndex::insertBox(const lvm2::DT_coordinate_struct& first, const lvm2::DT_coordinate_struct& last,
                             std::size_t slot)
{
    // value() throws on a missing coordinate; isInsertable has already ensured that both end
    // points carry theirs.
    const std::int32_t lon1 = first.longitude.value();
    const std::int32_t lat1 = first.latitude.value();
    const std::int32_t lon2 = last.longitude.value();
    const std::int32_t lat2 = last.latitude.value();
    // The end points may come in either order: longitudes 20 and 10 give a minimum of 10 and a
    // maximum of 20.
    const SlotBox box{std::min(lon1, lon2), std::min(lat1, lat2), std::max(lon1, lon2), std::max(lat1, lat2)};
    std::unique_lock<std::shared_mutex> lock(m_treeMutex);
    m_tree->tree.insert(Value(treeBox(box), slot));
    // Slots need not arrive in sequence: slot 5 with three entries grows the vector to six,
    // leaving 3 and 4 without a box.
    if (slot >= m_boxes.size()) {
        m_boxes.resize(slot + 1);
    }
    m_boxes[slot] = box;
}

std::list<GlobalLinkId> SpatialIndex::locate(const GeoBox& box)
{
    std::list<GlobalLinkId> ids;
    std::size_t treeSize = 0;
    {
        // Slots are resolved to ids under the same shared lock as the query, so removeLinks cannot
        // delete a found link in between. The lock ends before logging.
        std::shared_lock<std::shared_mutex> lock(m_treeMutex);
        treeSize = m_tree->tree.size();
        if (const auto query = queryBox(box)) {
            std::vector<Value> found;
            m_tree->tree.query(bgi::intersects(*query), std::back_inserter(found));
            for (const Value& value : found) {
                if (const auto id = m_accessor->getLinkIdOfSlot(value.second)) {
                    ids.push_back(*id);
                }
            }
        }
    }
    m_log.LogInfo() << kLocateReturning << static_cast<std::uint64_t>(ids.size()) << kOutOf
                    << static_cast<std::uint64_t>(treeSize) << kLinksInTree;
    return ids;
}

// The caller must hold m_treeMutex exclusively, as no lock is taken here. Clearing the remembered
// box marks the slot as done, so a second call would not touch the tree.
void SpatialIndex::removeSlot(std::size_t slot, std::vector<std::uint64_t>& keys)
{
    if (const auto removed = m_writer->database()->removeLink(slot)) {
        keys.insert(keys.end(), removed->begin(), removed->end());
    }
    if (slot < m_boxes.size() && m_boxes[slot]) {
        m_tree->tree.remove(Value(treeBox(*m_boxes[slot]), slot));
        m_boxes[slot].reset();
    }
}

std::vector<std::uint64_t> SpatialIndex::removeLinks(const GeoBox& purgeBox, const LinkIdSet& purged)
{
    std::vector<std::uint64_t> keys;
    std::unique_lock<std::shared_mutex> lock(m_treeMutex);
    auto isPurged = [&](std::size_t slot) {
        const auto id = m_accessor->getLinkIdOfSlot(slot);
        return id && purged.count(*id) != 0;
    };
    if (const auto query = queryBox(purgeBox)) {
        // Matches are collected first, because removeSlot changes the tree and must not do so
        // during a query.
        std::vector<Value> found;
        m_tree->tree.query(bgi::intersects(*query), std::back_inserter(found));
        for (const Value& value : found) {
            if (isPurged(value.second)) {
                removeSlot(value.second, keys);
            }
        }
    }
    // Purged links that the union box did not reach (a line without a box of its own).
    std::vector<std::size_t> rest;
    // Slots removed above have lost their box and are skipped, so no keys are added twice for
    // them. This pass also covers a purge box with reversed corners, for which no query ran. It
    // visits every slot, so its cost grows with m_boxes and not with the number of purged links.
    for (std::size_t slot = 0; slot < m_boxes.size(); ++slot) {
        if (m_boxes[slot] && isPurged(slot)) {
            rest.push_back(slot);
        }
    }
    for (std::size_t slot : rest) {
        removeSlot(slot, keys);
    }
    return keys;
}

std::size_t SpatialIndex::size()
{
    std::shared_lock<std::shared_mutex> lock(m_treeMutex);
    return m_tree->tree.size();
}

}  // namespace hybridmap
