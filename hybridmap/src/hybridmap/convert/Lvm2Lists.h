// Presence of the list members of the map-data types: a list counts when both the member and its
// array are there.
#pragma once

#include "hybridmap/store/MapTypes.h"

namespace hybridmap {

template <typename List>
bool hasArray(const lvm2::Opt<List>& list)
{
    return list && list->arrayMember;
}

/// The list's elements; only for a list that `hasArray`.
template <typename List>
const typename List::Elements& elementsOf(const lvm2::Opt<List>& list)
{
    return *list->arrayMember;
}

}  // namespace hybridmap
