/*
 * Ties each link object to the pool that built it, so that `release` returns the chunk there.
 */
#include "hybridmap/store/LinkObject.h"

namespace hybridmap {

void LinkObject::release()
{
    if (pool != nullptr) {
        pool->destroy(this);
    }
}

LinkObject* makeLinkObject(LinkObjectPool& pool)
{
    LinkObject* object = pool.construct();
    if (object != nullptr) {
        object->setPool(&pool);
    }
    return object;
}

}  // namespace hybridmap
