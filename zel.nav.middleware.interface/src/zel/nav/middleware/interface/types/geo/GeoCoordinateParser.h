// Parser of a pair of coordinates written in degrees, minutes, seconds and hemisphere letters.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_GEOCOORDINATEPARSER_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_GEOCOORDINATEPARSER_H

#include "zel/nav/middleware/interface/types/geo/DegMinSec.h"

#include <cstddef>
#include <string>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

/// Reads two coordinates such as 52°31′12.5″N, 13°24′36″E from the caller's text (degree marks
/// "°", "^" or the byte 0xF8; minute marks "'" or "′"; second marks '"' or "″"; hemispheres N, S,
/// E or O, W), separated by blanks, commas or semicolons.
class GeoCoordinateParser {
public:
    explicit GeoCoordinateParser(const std::string& text) : m_text(text) {}

    /// True when a coordinate, a separator and a second coordinate were read; text after the
    /// second coordinate is ignored.
    bool parse();

    const geo::DegMinSec& getLatitude() const { return m_latitude; }
    const geo::DegMinSec& getLongitude() const { return m_longitude; }

private:
    bool skipSeparators();
    bool parseCoordinate();
    bool parseDegrees();
    bool parseMinutes();
    bool parseSeconds();
    bool parseHemisphere();
    void storeLatitude() { m_latitude = m_current; }
    void storeLongitude() { m_longitude = m_current; }
    void negateCurrent();

    /// Reads a number of type T at the cursor into `value`; false when fewer than four characters
    /// remain, the extraction fails or it reaches the end of the text.
    template <typename T>
    bool readNumber(T& value);
    /// Moves past the code point at the cursor when it is `mark` or `alternative`.
    bool skipMark(std::uint32_t mark, std::uint32_t alternative);

    const std::string& m_text;
    std::size_t m_cursor = 0;
    geo::DegMinSec m_latitude;
    geo::DegMinSec m_longitude;
    geo::DegMinSec m_current;
};

}}}}}  // namespace zel::nav::middleware::interface::types

#endif
