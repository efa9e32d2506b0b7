// EqualLinkFilter: removes from a set of links every fallback-map link whose geometry equals a
// main-map link of the set, so that one road does not become two segments.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"
#include "zel/nav/middleware/interface/registration/HybridMapService.h"
#include "zel/nav/middleware/interface/types/routing/BasicLink.h"

class EqualLinkFilter {
public:
    using BasicLink = zel::nav::middleware::interface::types::routing::BasicLink;

    EqualLinkFilter(zel::nav::middleware::interface::query::routing::RoutingQuery* pRouting,
                    std::shared_ptr<zel::nav::middleware::interface::registration::HybridMapService> pService);

    /// The links of the ids (valid domain, found by the routing query), in order, without the
    /// fallback links that have an equal main-map link among them.
    std::vector<BasicLink> getLinksWithoutEqualFallbackLinks(
        const std::list<zel::nav::middleware::interface::types::routing::GlobalLinkId>& linkIds);
    /// Erases, in place and keeping the order, the fallback links with an equal main-map link.
    void removeEqualFallbackLinks(std::vector<BasicLink>& links);
    /// Same orientation of their end intersections, same length, and equal start angles (start
    /// before end) or end angles; false when an intersection cannot be read.
    bool equalLinkGeometry(const BasicLink& a, const BasicLink& b);

private:
    bool hasEqualMainLink(const std::vector<BasicLink>& links, const BasicLink& fallback);
    /// The start of the link lies before its end; false when an intersection is missing.
    bool readOrientation(const BasicLink& link, bool& found);

    zel::nav::middleware::interface::query::routing::RoutingQuery* m_pRouting;
    std::shared_ptr<zel::nav::middleware::interface::registration::HybridMapService> m_pService;
};
