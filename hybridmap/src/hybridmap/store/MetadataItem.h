// One converted link on its way into the link database, and the record of an occupied slot.
#pragma once

#include "hybridmap/store/LinkObject.h"

namespace hybridmap {

/// The content of an occupied slot; the slot owns the object.
struct LinkRecord {
    GlobalLinkId linkId;
    GlobalIntersectionId startIntersectionId;
    GlobalIntersectionId endIntersectionId;
    LinkObject* object = nullptr;
};

/// What the database writer hands to `LinkDatabase::insertLink`; the intersections are moved out.
struct MetadataItem {
    GlobalLinkId linkId;
    GlobalIntersectionId startIntersectionId;
    GlobalIntersectionId endIntersectionId;
    LinkObject* object = nullptr;
    Intersection startIntersection;
    Intersection endIntersection;
};

}  // namespace hybridmap
