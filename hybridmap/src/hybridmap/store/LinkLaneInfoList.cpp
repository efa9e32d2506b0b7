#include "hybridmap/store/LinkLaneInfoList.h"

namespace hybridmap {

void LinkLaneInfoList::release()
{
    if (pool != nullptr) {
        pool->destroy(this);
    }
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
