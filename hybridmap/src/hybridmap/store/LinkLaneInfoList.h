// The lane information of one stored link: a list of LinkLaneInfo in a chunk of the lane pool.
#pragma once

#include "hybridmap/store/ChunkPool.h"

#include "zel/nav/middleware/interface/types/lane/LinkLaneInfo.h"

#include <boost/pool/pool_alloc.hpp>

#include <vector>

namespace hybridmap {

class LinkLaneInfoList;
using LaneInfoPool = ChunkPool<LinkLaneInfoList>;

using LinkLaneInfo = zel::nav::middleware::interface::types::lane::LinkLaneInfo;
/// One process-wide pool of LinkLaneInfo-sized blocks, next size 32.
using LinkLaneInfoAllocator = boost::pool_allocator<LinkLaneInfo, boost::default_user_allocator_new_delete,
                                                    boost::details::pool::default_mutex, 32, 0>;

/// Owned by the lane write that took it until the link database stores it, then by the database.
class LinkLaneInfoList {
public:
    LinkLaneInfoList() = default;
    LinkLaneInfoList(const LinkLaneInfoList&) = delete;
    LinkLaneInfoList& operator=(const LinkLaneInfoList&) = delete;

    void setPool(LaneInfoPool* owner) { pool = owner; }

    /// Destroys every LinkLaneInfo and gives the chunk back to its pool, holding the pool's mutex
    /// the whole time; a list without a pool is left alone.
    void release();

    /// Moves the lane information of `later` into this list: lane groups, link references and
    /// attribute points of a road feature this list already describes join that entry, others are
    /// appended. `later` is left with no entries.
    void takeOver(LinkLaneInfoList& later);

    std::vector<LinkLaneInfo, LinkLaneInfoAllocator> infos;
    LaneInfoPool* pool = nullptr;
};

/// A new empty list in a chunk of `pool`, its pool set; null when the pool yields no chunk.
LinkLaneInfoList* makeLinkLaneInfoList(LaneInfoPool& pool);

}  // namespace hybridmap
