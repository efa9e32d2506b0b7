// NDSDBNodeQuery: successors of a node without duplicated fallback links, and node positions.
#include "zel/pos/vp/vpndsnodequery.h"

#include <exception>
#include <vector>

#include "zel/nav/middleware/interface/types/routing/Intersection.h"
#include "zel/pos/vp/pl/ivpdatabaseaccessor.h"
#include "zel/pos/vp/vpequallinkfilter.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpndsmap.h"
#include "zel/pos/vp/vpndssegmentaccessor.h"
#include "zel/pos/vp/vppldatabase_nds.h"

namespace mwi = zel::nav::middleware::interface::types;

namespace {

const char* const kTxtNoSuccessor = "get Successor FAIL";
const char* const kOpSuccessors = "getSuccessorInfo";
const char* const kOpNode = "getNode";
constexpr int32_t kNodeNotFound = -1;

// A missing query, an unknown node and an exception all report through here, so the caller gets
// the same failure for each of them.
int32_t successorFailure()
{
    return VP_ERR_FAIL(nullptr, VP_ERR_MAP, kTxtNoSuccessor);
}

}  // namespace

NDSDBNodeQuery::NDSDBNodeQuery(NDSVPDatabaseAccessor& accessor,
                               std::shared_ptr<zel::nav::middleware::interface::query::routing::RoutingQuery> pRouting,
                               std::shared_ptr<zel::nav::middleware::interface::registration::HybridMapService> pService)
    : m_Accessor(accessor), m_pRouting(std::move(pRouting)), m_pService(std::move(pService))
{
}

// Appends one record per remaining link and returns the size of the whole list. Entries already in
// the list are kept and counted, so a caller that wants only this node's successors must pass an
// empty list.
int32_t NDSDBNodeQuery::getSuccessorInfo(const mwi::routing::GlobalIntersectionId& nodeId,
                                         SuccessorInfoList& successors)
{
    if (!m_pRouting || !m_pService) {
        return successorFailure();
    }
    try {
        const std::unique_ptr<mwi::routing::Intersection> pNode = m_pRouting->getIntersection(nodeId);
        if (!pNode) {
            return successorFailure();
        }
        EqualLinkFilter filter(m_pRouting.get(), m_pService);
        std::vector<mwi::routing::BasicLink> links;
        for (const mwi::routing::GlobalLinkId& id : pNode->getConnectedLinkIds()) {
            // An id for which the query returns no link is passed over, and the other links at the
            // node are still used.
            if (const std::unique_ptr<mwi::routing::BasicLink> pLink = m_pRouting->getLink(id)) {
                links.push_back(*pLink);
            }
        }
        // The filter works on the collected links as a group, so it has to run before records are
        // built; a link it removes gets no record.
        filter.removeEqualFallbackLinks(links);
        for (const mwi::routing::BasicLink& link : links) {
            const std::unique_ptr<mwi::routing::Intersection> pStart = m_pRouting->getIntersection(link.startIntersectionId);
            const std::unique_ptr<mwi::routing::Intersection> pEnd = m_pRouting->getIntersection(link.endIntersectionId);
            // Both positions are needed to decide which end is node 1, so a link with an
            // unreadable end node is left out.
            if (!pStart || !pEnd) {
                continue;
            }
            // Node 1 is the western end, or the southern one at equal longitude. If the link
            // starts at longitude 100 and ends at 50, this is false and node 1 is the link's end.
            // The same flag goes to the segment lookup and selects the angles below, so both must
            // keep using it.
            const bool startFirst = vpnds::isWestOf(pStart->getPosition(), pEnd->getPosition());
            SuccessorInfo record;
            // Without a segment the record keeps its default ids, widths and passability, but it
            // still gets its angles and is still appended.
            if (const std::unique_ptr<NDSSegmentAccessor> pSegment = m_Accessor.getSuccessorSegment(link, startFirst)) {
                record.node1Id = pSegment->getNode1Id();
                record.node2Id = pSegment->getNode2Id();
                record.linkId = VPDBId(pSegment->getSegmentId());
                record.width = pSegment->getRoadWidth();
                record.width2 = pSegment->getRoadWidth();
                record.passableFromNode1 = pSegment->isPassableFromNode1() ? 1 : 0;
                record.passableFromNode2 = pSegment->isPassableFromNode2() ? 1 : 0;
            }
            record.angleAtNode1 = (startFirst ? link.startAngle : link.endAngle).getCount();
            record.angleAtNode2 = (startFirst ? link.endAngle : link.startAngle).getCount();
            successors.push_back(record);
        }
        return static_cast<int32_t>(successors.size());
    } catch (const std::exception& e) {
        vpnds::printCaught(kOpSuccessors, e);
        return successorFailure();
    }
}

// The output is reset before anything else, so every failure return leaves a default node instead
// of the caller's old values.
int32_t NDSDBNodeQuery::getNode(const mwi::routing::GlobalIntersectionId& nodeId, VPNode& node)
{
    node = VPNode();
    if (!m_pRouting) {
        return kNodeNotFound;
    }
    try {
        const std::unique_ptr<mwi::routing::Intersection> pNode = m_pRouting->getIntersection(nodeId);
        if (!pNode) {
            return kNodeNotFound;
        }
        node.nodeId = nodeId;
        // Latitude goes to y and longitude to x, converted to engine units: 90 degrees, 1073741824
        // in middleware units, becomes 9000000.
        node.y = vpnds::toEngine(pNode->getPosition().getLatitude());
        node.x = vpnds::toEngine(pNode->getPosition().getLongitude());
        return 0;
    } catch (const std::exception& e) {
        vpnds::printCaught(kOpNode, e);
        // The exception may come after some fields were filled, so the node is reset once more.
        node = VPNode();
        return kNodeNotFound;
    }
}
