// VPGeoPosition: the engine's radian position with its valid flag, and its fixed-point forms.
#pragma once

#include <cstdint>

#include "zel/pos/vp/geometry/vpgeometry.h"

struct VPGeoPosition {
    double dLatitude = 0.0;   // radians
    double dLongitude = 0.0;  // radians
    uint8_t ui8Valid = 0;

    void setPosition(const VPGeoPosition& other);
    void setFromFixedPoint(const VPFixedLatLon_t& fixed);
    void setFromFixedPointLonLat(const VPFixedLonLat_t& fixed);
    /// As setFromFixedPointLonLat; returns the two radian values.
    void assignFromFixedPointLonLat(const VPFixedLonLat_t& fixed, double* pdLat, double* pdLon);
    void set(double dLat, double dLon, uint8_t ui8ValidFlag);
    void assign(const VPGeoPosition& other);
    void setValid(double dLat, double dLon);
    void clear();
    void setLatitude(double dLat) { dLatitude = dLat; }
    void setLongitude(double dLon) { dLongitude = dLon; }
    VPGeoPosition addInPlace(const VPGeoPosition& other);
    VPGeoPosition plus(const VPGeoPosition& other) const;
    /// Subtracts in place (the valid flag stays) and returns the difference with valid = 1.
    VPGeoPosition subtractInPlace(const VPGeoPosition& other);
    VPGeoPosition minus(const VPGeoPosition& other) const;
    /// Flat-earth distance in cm.
    double distanceTo(const VPGeoPosition& other) const;
    /// (int)(distance + 0.5), saturated.
    int32_t distanceToRounded(const VPGeoPosition& other) const;
    /// {lon, lat} in 1e-5 degree.
    void toFixedPoint(VPFixedLonLat_t* pOut) const;
};
