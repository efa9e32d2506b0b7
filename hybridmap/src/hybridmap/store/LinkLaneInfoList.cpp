/*
 * Merges a later lane list of a link into the stored one and hands lists back to the pool that
 * built them.
 */
#include "hybridmap/store/LinkLaneInfoList.h"

#include <algorithm>
#include <iterator>

namespace hybridmap {

namespace {

bool sameFeature(const LinkLaneInfo& a, const LinkLaneInfo& b)
{
    return a.direction == b.direction && a.domainId == b.domainId &&
           a.roadFeatureId.bytes() == b.roadFeatureId.bytes();
}

template <typename Vector>
void append(Vector& to, Vector& from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

void LinkLaneInfoList::release()
{
    if (pool != nullptr) {
        // Ends this object's life, so no member may be touched after the call.
        pool->destroy(this);
    }
}

void LinkLaneInfoList::takeOver(LinkLaneInfoList& later)
{
    for (LinkLaneInfo& info : later.infos) {
        // The search also covers entries appended earlier in this loop: with A here and A, B, B in
        // `later`, A grows, the first B is appended and the second joins it.
        const auto kept = std::find_if(infos.begin(), infos.end(),
                                       [&info](const LinkLaneInfo& entry) { return sameFeature(entry, info); });
        if (kept == infos.end()) {
            infos.push_back(std::move(info));
            continue;
        }
        append(kept->laneGroups, info.laneGroups);
        append(kept->linkReferences, info.linkReferences);
        append(kept->values, info.values);
    }
    // Drops the moved-from entries; `later` itself still has to be released by its holder.
    later.infos.clear();
}

LinkLaneInfoList* makeLinkLaneInfoList(LaneInfoPool& pool)
{
    LinkLaneInfoList* list = pool.construct();
    if (list != nullptr) {
        list->setPool(&pool);
    }
    return list;
}

}  // namespace hybridmap
