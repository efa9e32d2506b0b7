// An intersection as the link database keeps it: the link conversion gives intersections whose
// connected links carry only their ids, and those are kept as the ids alone.
#pragma once

#include "hybridmap/store/CompactId.h"

#include <memory>
#include <vector>

namespace hybridmap {

/// Gives back an intersection equal, member by member, to the one it was made from. One whose
/// connected links are default links but for their ids, with no conditions and the default
/// transition matrix, is held as its id, its position and those ids (15 bytes a connected link
/// instead of a whole BasicLink); any other is held whole.
class StoredIntersection {
public:
    explicit StoredIntersection(Intersection&& intersection);

    Intersection get() const;

private:
    CompactIntersectionId m_id;
    GeoPosition m_position;
    std::vector<CompactLinkId> m_linkIds;
    std::unique_ptr<Intersection> m_whole;
};

}  // namespace hybridmap
