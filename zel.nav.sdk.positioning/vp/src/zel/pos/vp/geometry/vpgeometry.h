// Engine geometry helpers: unit conversions between radians and the integer units, angle folding,
// flat-earth distances and the table-driven cosine, sine and arctangent.
#pragma once

#include <cstdint>

#include "uttypes.h"

// Constants as the engine takes them (recorded runs depend on these exact values).
constexpr double VP_PI = 3.141592654;
constexpr double VP_TWO_PI = 6.283185307;
constexpr double VP_HALF_PI = 1.570796327;
// The two other roundings of pi that single engine rules are written with; the engine's
// full-precision pi is the shared one of geo/GeoConstants.h.
constexpr double VP_PI_TO_10_DECIMALS = 3.1415926535;     // the wheel pairs' heading-rate check
constexpr double VP_PI_TO_14_DECIMALS = 3.14159265358979; // the map feedback's segment headings
constexpr double VP_EARTH_RADIUS_CM = 6.378137e8;
constexpr double VP_FIXED_TO_RAD = 1.7453293e-7;   // 1e-5 degree to radians
constexpr double VP_RAD_TO_FIXED = 5729577.951;
constexpr double VP_HEADING_TO_RAD = 1.7453293e-5; // 1/1000 degree to radians
constexpr double VP_RAD_TO_HEADING = 57295.77951;
constexpr double VP_CM_PER_FIXED = 111.3194908;    // 1e-5 degree of latitude in cm
constexpr double VP_FIXED_PER_CM = 0.00898315284;  // cm in 1e-5 degree of latitude
constexpr int32_t VP_HEADING_FULL = 360000;
constexpr int32_t VP_HEADING_HALF = 180000;
constexpr int32_t VP_HEADING_QUARTER = 90000;
/// Marker of an invalid integer heading, distance, angle or position.
constexpr int32_t VP_INVALID_VALUE = -1000000;
/// Marker of an unknown variance or covariance.
constexpr double VP_UNKNOWN_VARIANCE = -1.0;
/// The relative step of a double (DBL_EPSILON): below it a value counts as zero.
constexpr double VP_DBL_EPSILON = 2.220446049250313e-16;

/// A position in 1e-5 degree, latitude first.
struct VPFixedLatLon_t {
    int32_t i32Lat;
    int32_t i32Lon;
};

/// A position in 1e-5 degree, longitude first.
struct VPFixedLonLat_t {
    int32_t i32Lon;
    int32_t i32Lat;
};

/// A position triple {lat, lon, 0} in 1e-5 degree.
struct VPFixedLatLon3_t {
    int32_t i32Lat;
    int32_t i32Lon;
    int32_t i32Zero;
};

/// Rounds half away from zero to int32 (x - 0.5 truncated below 0, x + 0.5 truncated otherwise).
int32_t vpRoundHalfAway(double x);
/// 1e-5 degree to radians.
double vpFixedPointToRad(int32_t i32Fixed);
/// Radians to 1e-5 degree, rounded half away from zero.
int32_t vpRadToFixedPoint(double dRad);
/// 1/1000 degree to radians.
double vpHeadingToRad(int32_t i32Heading);
/// Radians to 1/1000 degree, rounded half away from zero.
int32_t vpRadToHeading(double dRad);

/// Folds by one period: x + 2pi below 0, x - 2pi above 2pi.
double vpNormalizeAngle2Pi(double x);
/// Folds by one period: x - 2pi above pi, x + 2pi below -pi.
double vpNormalizeAnglePi(double x);
/// Folds a heading in 1/1000 degree by one period into [0, 360000].
int32_t vpNormalizeHeading360(int32_t a);
/// Folds a heading in 1/1000 degree by one period into [-180000, 180000].
int32_t vpNormalizeHeading180(int32_t a);

/// Flat-earth distance in cm between two radian positions, east scaled by vpCos(lat1).
double vpFlatEarthDistance(double dLat1, double dLon1, double dLat2, double dLon2);
/// Distance in cm between two {lon, lat} positions, rounded; saturates at the int32 limit.
uint32_t vpGeoDistanceLonLat(const VPFixedLonLat_t* pA, const VPFixedLonLat_t* pB);
/// Distance in cm between two {lat, lon} positions, rounded; saturates at the int32 limit.
int32_t vpGeoDistanceLatLon(const VPFixedLatLon_t* pA, const VPFixedLatLon_t* pB);
/// (int)(d + 0.5), saturated at the int32 limits.
int32_t vpRoundDistance(double d);
/// The triple {lat, lon, 0} of a {lon, lat} position.
VPFixedLatLon3_t vpLonLatToLatLon(const VPFixedLonLat_t* pLonLat);
/// The triple {lat, lon, 0} of a record whose second and third int32 are longitude and latitude.
VPFixedLatLon3_t vpRecordLonLatToLatLon(const int32_t* pRecord);

/// Table cosine and sine of a single-precision angle in radians.
double vpCos(float x);
double vpSin(float x);
/// Table arctangent of y / x in [-pi, pi].
double vpAtan2(float y, float x);

/// Fill the process-wide tables once (idempotent, thread-safe); 0.
int vpCosTb_CreateFixedPt(const utUtilities_t* pUtilities);
int vpAtan2Tb_Create(const utUtilities_t* pUtilities);
/// The tables stay in place; 0.
int vpCosTb_DestroyFixedPt();
int vpAtan2Tb_Destroy();

constexpr int VP_COS_TABLE_SIZE = 91;
constexpr int VP_ATAN_TABLE_SIZE = 551;
/// The filled tables (filled on first use when not yet created).
const int32_t* vpCosTable();
const double* vpAtan2Table();
