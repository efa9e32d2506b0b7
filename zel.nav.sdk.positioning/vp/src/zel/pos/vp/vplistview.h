// Read access to the items of an engine list: the item array of a list without a lock, else one read under its lock per item.
#pragma once

#include <cstdint>

#include "utlist.h"

struct VPListView {
    utList_o* hList = nullptr;
    void* const* ppItems = nullptr;  ///< null for a locked list: its items are read one at a time
    int32_t count = 0;
};

/// The view of a list; returns the item count or the list's failure (the view then empty).
inline int32_t vpListViewOf(utList_o* hList, VPListView* pView)
{
    *pView = VPListView();
    const int32_t n = utListGetItems(hList, &pView->ppItems);
    pView->hList = hList;
    pView->count = n > 0 ? n : 0;
    return n;
}

/// The item at a 1-based index, negative ones from the end; null outside the list.
inline void* vpListViewAt(const VPListView& view, int32_t i32Index)
{
    const int32_t i = i32Index < 0 ? i32Index + view.count + 1 : i32Index;
    if (i < 1 || i > view.count) {
        return nullptr;
    }
    if (view.ppItems != nullptr) {
        return view.ppItems[i - 1];
    }
    void* pItem = nullptr;
    return utListTryGetItem(view.hList, i, &pItem) < 0 ? nullptr : pItem;
}
