/*
 * Converts projected coordinates to latitude and longitude with GeographicLib, turning its
 * exception into an empty result.
 */
#include "goc/output/OutputUtmFrame.h"

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/UTMUPS.hpp>

namespace goc::output {

std::optional<std::pair<double, double>> utmToGeodetic(const OutputUtmFrame& frame, double x, double y)
{
    try {
        double latitude = 0.0;
        double longitude = 0.0;
        // In zone 32 north, (500000, 0) lies on the central meridian at the equator and gives
        // latitude 0, longitude 9.
        GeographicLib::UTMUPS::Reverse(frame.zone, frame.north, x, y, latitude, longitude, false);
        return std::make_pair(latitude, longitude);
    } catch (const GeographicLib::GeographicErr&) {
        return std::nullopt;
    }
}

}  // namespace goc::output
