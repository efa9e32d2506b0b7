// The pass-through conversion core and the unit conversions around it.
#include "china/casm/sm/TransformationCore.h"

#include <cmath>

#include "zel/pos/vp/geometry/vpgeoposition.h"

namespace china::casm::sm {

namespace {

// Works in double, so the intermediate product cannot overflow 32 bits: 180 degrees is 18000000 /
// 100000 * 3686400 = 663552000. The rounding goes to the nearest unit, halves away from zero,
// alike for both signs.
veskcore::Sint32 rescale(veskcore::Sint32 i32Value, double dFrom, double dTo)
{
    return static_cast<veskcore::Sint32>(std::lround(static_cast<double>(i32Value) / dFrom * dTo));
}

}  // namespace

int transformCore(bool, veskcore::Sint32 i32Lon, veskcore::Sint32 i32Lat, veskcore::Uint32, veskcore::Uint32,
                  veskcore::Uint32, veskcore::Sint32* pi32OutLon, veskcore::Sint32* pi32OutLat)
{
    *pi32OutLon = i32Lon;
    *pi32OutLat = i32Lat;
    return 0;
}

int transformCorePair(veskcore::Sint32 i32First, veskcore::Sint32 i32Second, veskcore::Sint32* pi32OutFirst,
                      veskcore::Sint32* pi32OutSecond)
{
    *pi32OutFirst = i32First;
    *pi32OutSecond = i32Second;
    return 0;
}

veskcore::Sint32 toCoreUnits(veskcore::Sint32 i32EngineUnits)
{
    // One engine unit is 36.864 core units, so the rounding here loses far less than half an
    // engine unit and the way back restores the value: 123 gives 4534.272, stored as 4534, which
    // returns as 122.99 and rounds to 123.
    return rescale(i32EngineUnits, kEngineUnitsPerDegree, kCoreUnitsPerDegree);
}

veskcore::Sint32 toEngineUnits(veskcore::Sint32 i32CoreUnits)
{
    return rescale(i32CoreUnits, kCoreUnitsPerDegree, kEngineUnitsPerDegree);
}

bool convertFixed(bool bFlag, const TransformationParams& params, const VPFixedLonLat_t& in, VPFixedLonLat_t& out)
{
    veskcore::Sint32 i32Lon = 0;
    veskcore::Sint32 i32Lat = 0;
    // The core takes the flag inverted and parameter C ahead of A and B. Its results go to locals,
    // since they are in core units and must be converted before they reach the output.
    const int iResult = transformCore(!bFlag, toCoreUnits(in.i32Lon), toCoreUnits(in.i32Lat), params.ui32ParamC,
                                      params.ui32ParamA, params.ui32ParamB, &i32Lon, &i32Lat);
    if (iResult != 0) {
        out = in;
        return false;
    }
    out.i32Lon = toEngineUnits(i32Lon);
    out.i32Lat = toEngineUnits(i32Lat);
    return true;
}

bool convertGeo(bool bFlag, const TransformationParams& params, const VPGeoPosition& in, VPGeoPosition& out)
{
    VPFixedLonLat_t fixedIn{};
    in.toFixedPoint(&fixedIn);
    VPFixedLonLat_t fixedOut{};
    const bool bOk = convertFixed(bFlag, params, fixedIn, fixedOut);
    // Set on failure too: convertFixed has then copied its input, so the output is the input
    // position as its fixed-point form carries it.
    out.setFromFixedPointLonLat(fixedOut);
    return bOk;
}

}  // namespace china::casm::sm
