/*
 * Reads shape points behind touch(), so a registered link that the database lacks still has its
 * use counted.
 */
#include "hybridmap/lifetime/LinkShapePoints.h"

#include "hybridmap/lifetime/Lifetime.h"

namespace hybridmap {

std::optional<GeoPositionList> getLinkShapePoints(Lifetime& lifetime, const GlobalLinkId& id)
{
    if (!lifetime.touch(id)) {
        return std::nullopt;
    }
    return lifetime.accessor()->database()->readLink(id, &LinkDatabaseAccessor::getShapePoints);
}

}  // namespace hybridmap
