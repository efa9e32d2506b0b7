/*
 * Keeps successive positions in one UTM zone and hemisphere, so that their eastings and northings
 * can be compared directly. The first successful forward call fixes the frame, later ones are
 * forced into it, and renew opens it again.
 */
#include "zav/geodesy/UtmFrame.h"

namespace ZAV::geodesy {

UtmPoint utmForward(double latitude, double longitude)
{
    UtmPoint p;
    GeographicLib::UTMUPS::Forward(latitude, longitude, p.zone, p.north, p.easting, p.northing,
                                   GeographicLib::UTMUPS::STANDARD, false);
    return p;
}

UtmPoint UtmFrame::forward(double latitude, double longitude)
{
    try {
        if (!m_set) {
            const UtmPoint p = utmForward(latitude, longitude);
            m_frame = {p.zone, p.north};
            m_set = true;
            return p;
        }
        UtmPoint p;
        GeographicLib::UTMUPS::Forward(latitude, longitude, p.zone, p.north, p.easting, p.northing,
                                       m_frame.zone, false);
        // The zone is forced, but the hemisphere still follows the latitude. Just south of the
        // equator, a northing near 10000 km becomes a small negative one in a northern frame.
        if (p.north != m_frame.north) {
            int zoneOut = 0;
            GeographicLib::UTMUPS::Transfer(p.zone, p.north, p.easting, p.northing, m_frame.zone, m_frame.north,
                                            p.easting, p.northing, zoneOut);
            p.north = m_frame.north;
        }
        return p;
    } catch (const GeographicLib::GeographicErr&) {
        // Stays set until renew; the caller still gets the exception for this sample.
        m_renewal = true;
        throw;
    }
}

void UtmFrame::reverse(double easting, double northing, double& latitude, double& longitude) const
{
    GeographicLib::UTMUPS::Reverse(m_frame.zone, m_frame.north, easting, northing, latitude, longitude, false);
}

void UtmFrame::renew()
{
    m_set = false;
    m_renewal = false;
    // Overwritten in place, since outputFrame hands out its address.
    m_frame = {kDefaultZone, kDefaultNorth};
}

}  // namespace ZAV::geodesy
