// EqualLinkFilter: fallback links that duplicate a main-map link are dropped.
#include "zel/pos/vp/vpequallinkfilter.h"

#include <exception>

#include "zel/common/logging/Logger.h"
#include "zel/nav/middleware/interface/types/routing/Intersection.h"
#include "zel/pos/vp/vpndsmap.h"
#include "zel/pos/vp/vptexts.h"

namespace mwi = zel::nav::middleware::interface::types;
using zel::nav::middleware::interface::registration::HybridMapService;

namespace {

const char* const kHybridMappingLoggerName = "zel.pos.hybridmapping";
const char* const kOpGetLinks = "getLinksWithoutEqualFallbackLinks";
const char* const kOpEqual = "equalLinkGeometry";

void logCaught(const char* pszOperation, const std::exception& e)
{
    static const zel::common::logging::Logger logger(kHybridMappingLoggerName);
    ZEL_LOG(logger, zel::common::logging::LogLevel::Error, pszOperation << VP_TXT_CAUGHT << e.what());
}

}  // namespace

EqualLinkFilter::EqualLinkFilter(zel::nav::middleware::interface::query::routing::RoutingQuery* pRouting,
                                 std::shared_ptr<HybridMapService> pService)
    : m_pRouting(pRouting), m_pService(std::move(pService))
{
}

std::vector<EqualLinkFilter::BasicLink> EqualLinkFilter::getLinksWithoutEqualFallbackLinks(
    const std::list<mwi::routing::GlobalLinkId>& linkIds)
{
    // Links come out in the order of the ids. An id the query does not find is left out silently,
    // so the result can be shorter than the input, or empty.
    std::vector<BasicLink> links;
    for (const mwi::routing::GlobalLinkId& id : linkIds) {
        if (!id.domainId.isValid()) {
            continue;
        }
        // The try block sits inside the loop, so an exception costs only the link of this id and
        // the remaining ids are still resolved.
        try {
            BasicLink link;
            if (m_pRouting->getLink(id, link)) {
                links.push_back(link);
            }
        } catch (const std::exception& e) {
            logCaught(kOpGetLinks, e);
        }
    }
    removeEqualFallbackLinks(links);
    return links;
}

void EqualLinkFilter::removeEqualFallbackLinks(std::vector<BasicLink>& links)
{
    // Only fallback links are erased, so the main-map links each later comparison needs are still
    // in the vector, whatever the order of the links.
    auto p = links.begin();
    while (p != links.end()) {
        if (m_pService->getDatabaseType(p->linkId) == HybridMapService::kFallbackDatabase &&
            hasEqualMainLink(links, *p)) {
            // erase invalidates p and returns the position of the following link, so p must not be
            // advanced as well, or that link would go unchecked.
            p = links.erase(p);
        } else {
            ++p;
        }
    }
}

bool EqualLinkFilter::hasEqualMainLink(const std::vector<BasicLink>& links, const BasicLink& fallback)
{
    for (const BasicLink& link : links) {
        if (m_pService->getDatabaseType(link.linkId) == HybridMapService::kMainDatabase &&
            equalLinkGeometry(link, fallback)) {
            return true;
        }
    }
    return false;
}

// found is both input and output: it can only go from true to false, so one flag, set to true by
// the caller, covers several links. The returned orientation means something only while found is
// still true, because the comparison also runs on an intersection that was not read.
bool EqualLinkFilter::readOrientation(const BasicLink& link, bool& found)
{
    mwi::routing::Intersection start;
    mwi::routing::Intersection end;
    const bool startFound = m_pRouting->getIntersection(link.startIntersectionId, start);
    const bool endFound = m_pRouting->getIntersection(link.endIntersectionId, end);
    found = found && startFound && endFound;
    return vpnds::isWestOf(start.getPosition(), end.getPosition());
}

bool EqualLinkFilter::equalLinkGeometry(const BasicLink& a, const BasicLink& b)
{
    try {
        bool found = true;
        const bool orientationA = readOrientation(a, found);
        const bool orientationB = readOrientation(b, found);
        // Length is compared exactly, without tolerance. Links running in opposite directions
        // never count as equal.
        if (!found || orientationA != orientationB || a.length != b.length) {
            return false;
        }
        // One angle decides, taken at the end that isWestOf picks. With both orientations true,
        // equal lengths and start angles of 90 and 90, the links are equal even if their end
        // angles differ.
        return orientationA ? a.startAngle == b.startAngle : a.endAngle == b.endAngle;
    } catch (const std::exception& e) {
        logCaught(kOpEqual, e);
        // A failed comparison counts as not equal, so the fallback link stays in the set.
        return false;
    }
}
