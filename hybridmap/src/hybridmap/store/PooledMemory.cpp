#include "hybridmap/store/PooledMemory.h"

#include "hybridmap/store/LinkLaneInfoList.h"
#include "hybridmap/store/MapTypes.h"

#include <boost/pool/singleton_pool.hpp>

namespace hybridmap {

namespace {

/// The singleton pool that a Boost pool allocator of T draws from.
template <typename T, unsigned NextSize>
void releaseSingletonPool()
{
    boost::singleton_pool<boost::pool_allocator_tag, sizeof(T), boost::default_user_allocator_new_delete,
                          boost::details::pool::default_mutex, NextSize, 0>::release_memory();
}

}  // namespace

void releasePooledMemory()
{
    releaseSingletonPool<GeoPosition, 32>();
    releaseSingletonPool<LinkLaneInfo, 32>();
}

}  // namespace hybridmap
