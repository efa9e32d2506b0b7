/*
 * Converts the UTM position of an estimate to latitude and longitude in place. Validity masks,
 * zone and coordinate ranges are checked before GeographicLib is called, and its exception is
 * caught, so bad input ends in a false return. Each failure goes through `fail`, which clears both
 * results and their masks, so that no earlier position remains.
 */
#include "output/UtmToWgs84.h"

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <cmath>

using pos::egodata::TEgoData;
using pos::egodata::kLatMask;
using pos::egodata::kLonMask;
using pos::egodata::kXMask;
using pos::egodata::kYMask;
using pos::egodata::kValueSet;
using pos::output::convertUtmToWgs84;

namespace pos::output {

using egodata::TEgoData;
using egodata::kLatMask;
using egodata::kLonMask;
using egodata::kXMask;
using egodata::kYMask;
using egodata::kValueSet;

namespace {

// GeographicLib uses zone 0 for the polar UPS grid, so starting at 1 admits UTM zones only.
constexpr std::int32_t kMinZone = 1;
constexpr std::int32_t kMaxZone = 60;

/// Accepted coordinate ranges in metres.
struct Range {
    double low;
    double high;
    bool holds(double v) const { return low <= v && v <= high; }  // false for NaN
};
// Indexed by `north`, as 0 or 1, so the southern range has to come first.
constexpr Range kNorthing[2] = {{900000.0, 19600000.0}, {-9100000.0, 9600000.0}};  // south, north
constexpr Range kEasting{0.0, 1000000.0};

/// Zero as the conversion counts it: within two ulps of itself, or below the smallest normal.
bool isZero(double v)
{
    const double magnitude = std::fabs(v);
    return magnitude <= 2.0 * std::ldexp(1.0, -52) * magnitude || magnitude < std::ldexp(1.0, -1022);
}

bool fail(TEgoData& e)
{
    e.values.LAT = 0.0;
    e.values.LON = 0.0;
    e.validityMasks[kLatMask] = 0;
    e.validityMasks[kLonMask] = 0;
    return false;
}

}  // namespace

bool convertUtmToWgs84(TEgoData& e, std::int32_t zone, bool north)
{
    if ((e.validityMasks[kXMask] & kValueSet) == 0 || (e.validityMasks[kYMask] & kValueSet) == 0 || zone < kMinZone ||
        zone > kMaxZone) {
        return fail(e);
    }
    const double easting = e.values.X;
    const double northing = e.values.Y;
    if (!kNorthing[north ? 1 : 0].holds(northing) || !kEasting.holds(easting)) {
        return fail(e);
    }
    double latitude = 0.0;
    double longitude = 0.0;
    try {
        GeographicLib::UTMUPS::Reverse(zone, north, easting, northing, latitude, longitude);
    } catch (const GeographicLib::GeographicErr&) {
        return fail(e);
    }
    e.values.LAT = latitude;
    e.values.LON = longitude;
    // When either coordinate counts as zero, the values are stored and the result is true, but the
    // masks keep their earlier state.
    if (!isZero(latitude) && !isZero(longitude)) {
        e.validityMasks[kLatMask] = kValueSet;
        e.validityMasks[kLonMask] = kValueSet;
    }
    return true;
}

}  // namespace pos::output
