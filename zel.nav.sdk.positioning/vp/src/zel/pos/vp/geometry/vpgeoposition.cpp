// VPGeoPosition operations: copies, arithmetic, the fixed-point forms and flat-earth distances.
#include "zel/pos/vp/geometry/vpgeoposition.h"

// Takes only the angles: the result is marked valid whatever the flag of other says, while assign
// carries that flag over.
void VPGeoPosition::setPosition(const VPGeoPosition& other)
{
    setValid(other.dLatitude, other.dLongitude);
}

void VPGeoPosition::setFromFixedPoint(const VPFixedLatLon_t& fixed)
{
    setValid(vpFixedPointToRad(fixed.i32Lat), vpFixedPointToRad(fixed.i32Lon));
}

void VPGeoPosition::setFromFixedPointLonLat(const VPFixedLonLat_t& fixed)
{
    setValid(vpFixedPointToRad(fixed.i32Lat), vpFixedPointToRad(fixed.i32Lon));
}

// Either pointer may be null to skip that value; the position itself is updated and marked valid
// in both cases.
void VPGeoPosition::assignFromFixedPointLonLat(const VPFixedLonLat_t& fixed, double* pdLat, double* pdLon)
{
    setFromFixedPointLonLat(fixed);
    if (pdLat != nullptr) {
        *pdLat = dLatitude;
    }
    if (pdLon != nullptr) {
        *pdLon = dLongitude;
    }
}

// Setter behind setValid, assign and clear. Values are stored as given, without a range check.
void VPGeoPosition::set(double dLat, double dLon, uint8_t ui8ValidFlag)
{
    dLatitude = dLat;
    dLongitude = dLon;
    ui8Valid = ui8ValidFlag;
}

void VPGeoPosition::assign(const VPGeoPosition& other)
{
    set(other.dLatitude, other.dLongitude, other.ui8Valid);
}

void VPGeoPosition::setValid(double dLat, double dLon)
{
    set(dLat, dLon, 1);
}

void VPGeoPosition::clear()
{
    set(0.0, 0.0, 0);
}

// Marks the sum valid even when this position was cleared, and returns a copy, so chained calls on
// the result leave this object alone.
VPGeoPosition VPGeoPosition::addInPlace(const VPGeoPosition& other)
{
    setValid(dLatitude + other.dLatitude, dLongitude + other.dLongitude);
    return *this;
}

// Plain sums without wrapping: longitudes 3.0 and 1.0 give 4.0, beyond pi. Neither operand's valid
// flag is consulted.
VPGeoPosition VPGeoPosition::plus(const VPGeoPosition& other) const
{
    VPGeoPosition sum;
    sum.setValid(dLatitude + other.dLatitude, dLongitude + other.dLongitude);
    return sum;
}

VPGeoPosition VPGeoPosition::subtractInPlace(const VPGeoPosition& other)
{
    dLatitude -= other.dLatitude;
    dLongitude -= other.dLongitude;
    VPGeoPosition difference;
    difference.setValid(dLatitude, dLongitude);
    return difference;
}

VPGeoPosition VPGeoPosition::minus(const VPGeoPosition& other) const
{
    VPGeoPosition difference;
    difference.setValid(dLatitude - other.dLatitude, dLongitude - other.dLongitude);
    return difference;
}

// The valid flags are not consulted, so a cleared position is measured as latitude 0, longitude 0.
double VPGeoPosition::distanceTo(const VPGeoPosition& other) const
{
    return vpFlatEarthDistance(dLatitude, dLongitude, other.dLatitude, other.dLongitude);
}

int32_t VPGeoPosition::distanceToRounded(const VPGeoPosition& other) const
{
    return vpRoundDistance(distanceTo(other));
}

// pOut must not be null. The fixed-point form has no valid flag, so a caller that needs it must
// check ui8Valid itself.
void VPGeoPosition::toFixedPoint(VPFixedLonLat_t* pOut) const
{
    pOut->i32Lon = vpRadToFixedPoint(dLongitude);
    pOut->i32Lat = vpRadToFixedPoint(dLatitude);
}
