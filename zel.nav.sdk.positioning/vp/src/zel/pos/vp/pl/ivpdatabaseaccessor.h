// The process-wide map database accessor: segment accessors, node queries and the shape-point query.
#pragma once

#include <memory>

#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/pos/vp/pl/idbnodequery.h"
#include "zel/pos/vp/pl/ishapepointquery.h"
#include "zel/pos/vp/pl/ivpsegmentaccessor.h"

/// Slots in order after the destructor pair.
class IVPDatabaseAccessor {
public:
    virtual ~IVPDatabaseAccessor() = default;

    /// The link seen as a segment, or none when it cannot be read; the lane-group flag asks for
    /// the segment's lane groups.
    virtual std::unique_ptr<IVPSegmentAccessor> getSegmentAccessor(
        const zel::nav::middleware::interface::types::routing::GlobalLinkId& linkId, int laneGroupFlag) = 0;
    /// A new node query, owned by the caller; none when it cannot be made.
    virtual std::unique_ptr<IDBNodeQuery> createDBNodeQuery() = 0;
    /// The one shape-point query; the accessor keeps it.
    virtual IShapePointQuery* getShapePointQuery() = 0;

    /// The process-wide accessor: the map access of this process, or the accessor a test
    /// installed in its place.
    static IVPDatabaseAccessor& getInstance();
};
