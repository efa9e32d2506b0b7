/*
 * Passes the accessor's copying function to the gated read, so shape points leave as copies.
 */
#include "hybridmap/query/LinkReads.h"

namespace hybridmap {

std::optional<GeoPositionList> getLinkShapePoints(Lifetime& lifetime, const GlobalLinkId& id)
{
    return readTouchedLink(lifetime, id, &LinkDatabaseAccessor::getShapePoints);
}

}  // namespace hybridmap
