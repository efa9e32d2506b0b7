#include "hybridmap/query/LaneReads.h"

#include "hybridmap/lifetime/Lifetime.h"

namespace hybridmap {

std::optional<LinkLaneInfoPtrs> getLinkLaneInfos(Lifetime& lifetime, const GlobalLinkId& id)
{
    if (!lifetime.touch(id)) {
        return std::nullopt;
    }
    // The copy runs under the database mutex, so a purge cannot release the list meanwhile.
    return lifetime.accessor()->database()->readLaneInfo(id, &LinkDatabaseAccessor::copyLaneInfos);
}

}  // namespace hybridmap
