// NDSDBNodeQuery: the position of a node and the successor records of the links at it, read
// through the middleware routing query.
#pragma once

#include <memory>

#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"
#include "zel/nav/middleware/interface/registration/HybridMapService.h"
#include "zel/pos/vp/pl/idbnodequery.h"

class NDSVPDatabaseAccessor;

class NDSDBNodeQuery : public IDBNodeQuery {
public:
    /// Either query may be empty; the segments of the successors come from `accessor`.
    NDSDBNodeQuery(NDSVPDatabaseAccessor& accessor,
                   std::shared_ptr<zel::nav::middleware::interface::query::routing::RoutingQuery> pRouting,
                   std::shared_ptr<zel::nav::middleware::interface::registration::HybridMapService> pService);

    int32_t getSuccessorInfo(const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& nodeId,
                             SuccessorInfoList& successors) override;
    int32_t getNode(const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& nodeId,
                    VPNode& node) override;

private:
    NDSVPDatabaseAccessor& m_Accessor;
    std::shared_ptr<zel::nav::middleware::interface::query::routing::RoutingQuery> m_pRouting;
    std::shared_ptr<zel::nav::middleware::interface::registration::HybridMapService> m_pService;
};
