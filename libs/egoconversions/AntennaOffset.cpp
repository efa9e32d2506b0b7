/*
 * Computes a corrected copy of a sample; masks, variances and times pass through unchanged.
 */
#include "egoconversions/AntennaOffset.h"

#include <cmath>

namespace pos::egoconversions {

using egodata::TEgoData;

TEgoData applyAntennaOffset(const TEgoData& e, const diagDataDistClient::AntennaOffset& o)
{
    TEgoData out = e;
    const double lever = o.x + o.axleDistance;
    // The yaw mask is not consulted, so Yaw must already hold the sample's direction.
    const double yaw = e.values.Yaw;
    out.values.X = e.values.X - std::cos(yaw) * lever;
    out.values.Y = e.values.Y - std::sin(yaw) * lever;
    out.values.height = e.values.height - o.z;
    return out;
}

}  // namespace pos::egoconversions
