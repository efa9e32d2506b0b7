// TrInfo: the conversion with the object's own fields.
#include "china/casm/sm/TrInfo.h"

namespace china::casm::sm {

bool TrInfo::transformGeo(const VPGeoPosition& in, VPGeoPosition& out)
{
    return convertGeo(isFirstTransform(), params(), in, out);
}

bool TrInfo::transformFixed(const VPFixedLonLat_t& in, VPFixedLonLat_t& out)
{
    return convertFixed(isFirstTransform(), params(), in, out);
}

}  // namespace china::casm::sm
