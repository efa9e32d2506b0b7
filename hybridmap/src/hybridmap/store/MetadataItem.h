// One converted link on its way into the link database.
#pragma once

#include "hybridmap/store/LinkObject.h"

namespace hybridmap {

/// What the database writer hands to `LinkDatabase::insertLink`; the intersections are moved out.
/// The ids are those the object holds.
struct MetadataItem {
    GlobalLinkId linkId;
    GlobalIntersectionId startIntersectionId;
    GlobalIntersectionId endIntersectionId;
    LinkObject* object = nullptr;
    Intersection startIntersection;
    Intersection endIntersection;
};

}  // namespace hybridmap
