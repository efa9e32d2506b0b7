// The regional conversion core and the fixed-point conversion around it, shared by
// TransformationInfo and TrInfo. The core of this system hands its coordinates back unchanged.
#pragma once

#include "veskcore/positioning/types/VeskIntegerTypes.h"
#include "zel/pos/vp/geometry/vpgeometry.h"

struct VPGeoPosition;

namespace china::casm::sm {

/// Units of the core: 1/3,686,400 degree (1/1024 arc second) per unit.
constexpr veskcore::Sint32 kCoreUnitsPerDegree = 3686400;
/// Engine units: 1e-5 degree.
constexpr veskcore::Sint32 kEngineUnitsPerDegree = 100000;

/// The three parameters handed to the core.
struct TransformationParams {
    veskcore::Uint32 ui32ParamA;
    veskcore::Uint32 ui32ParamB;
    veskcore::Uint32 ui32ParamC;
};

/// The conversion core: coordinates in core units; 0 for success.
int transformCore(bool bInverse, veskcore::Sint32 i32Lon, veskcore::Sint32 i32Lat, veskcore::Uint32 ui32ParamC,
                  veskcore::Uint32 ui32ParamA, veskcore::Uint32 ui32ParamB, veskcore::Sint32* pi32OutLon,
                  veskcore::Sint32* pi32OutLat);
/// The second core entry, two values in and two out; nothing calls it.
int transformCorePair(veskcore::Sint32 i32First, veskcore::Sint32 i32Second, veskcore::Sint32* pi32OutFirst,
                      veskcore::Sint32* pi32OutSecond);

/// Engine units to core units and back, each rounded to the nearest unit.
veskcore::Sint32 toCoreUnits(veskcore::Sint32 i32EngineUnits);
veskcore::Sint32 toEngineUnits(veskcore::Sint32 i32CoreUnits);

/// {longitude, latitude} in 1e-5 degree through the core (called with the inverted flag); on a
/// core failure the output is the input and the result false.
bool convertFixed(bool bFlag, const TransformationParams& params, const VPFixedLonLat_t& in, VPFixedLonLat_t& out);
/// The same for a radian position; the output is set from the fixed-point result and valid.
bool convertGeo(bool bFlag, const TransformationParams& params, const VPGeoPosition& in, VPGeoPosition& out);

}  // namespace china::casm::sm
