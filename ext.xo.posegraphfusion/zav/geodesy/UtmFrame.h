// The UTM frame of one fusion: the zone and hemisphere that every absolute sample, the output
// conversion and the graph outputs share, fixed by the first sample converted into it.
#pragma once

#include "goc/output/OutputUtmFrame.h"

#include <GeographicLib/UTMUPS.hpp>

namespace ZAV::geodesy {

struct UtmPoint {
    int zone = 0;
    bool north = true;
    double easting = 0.0;
    double northing = 0.0;
};

/// GeographicLib's forward conversion with the standard zone choice, without the MGRS limits;
/// throws GeographicLib::GeographicErr when out of range.
UtmPoint utmForward(double latitude, double longitude);

class UtmFrame {
public:
    /// The frame of the conversions while none is set.
    static constexpr int kDefaultZone = 32;
    static constexpr bool kDefaultNorth = true;

    bool isSet() const { return m_set; }
    int zone() const { return m_frame.zone; }
    bool north() const { return m_frame.north; }

    /// Unset, the sample's standard zone and hemisphere become the frame; set, the sample is
    /// converted into the frame (across the equator by GeographicLib's transfer). A sample the
    /// frame cannot hold throws GeographicLib::GeographicErr and marks the frame for renewal.
    UtmPoint forward(double latitude, double longitude);

    /// Latitude and longitude of a point of the frame (zone 32 north while unset); throws
    /// GeographicLib::GeographicErr outside GeographicLib's range for the frame's hemisphere.
    void reverse(double easting, double northing, double& latitude, double& longitude) const;

    /// A sample could not be held: the owner should renew frame and graph together.
    bool needsRenewal() const { return m_renewal; }
    /// The same zone and hemisphere for the geodetic graph outputs; stays valid (and follows the
    /// frame) as long as the frame lives.
    const goc::output::OutputUtmFrame* outputFrame() const { return &m_frame; }
    /// Back to unset; the next sample fixes the frame again.
    void renew();

private:
    bool m_set = false;
    bool m_renewal = false;
    /// Zone and hemisphere, the defaults while unset; the graph outputs read this record.
    goc::output::OutputUtmFrame m_frame{kDefaultZone, kDefaultNorth};
};

}  // namespace ZAV::geodesy
