// The global geometry factory, built on first use and never destroyed before exit, so that it
// outlives every geometry it made.
#include "lanematching/GeometryFactory.h"

#include <geos/geom/PrecisionModel.h>

namespace zel::nav::sdk::positioning::lanematching {

const geos::geom::GeometryFactory& geometryFactory()
{
    static const geos::geom::PrecisionModel* const precision = new geos::geom::PrecisionModel();
    static const geos::geom::GeometryFactory::Ptr* const factory =
        new geos::geom::GeometryFactory::Ptr(geos::geom::GeometryFactory::create(precision, kLaneMatchingSrid));
    return **factory;
}

}  // namespace zel::nav::sdk::positioning::lanematching
