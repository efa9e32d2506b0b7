// Parsing of coordinate pairs from free text.
#include "zel/nav/middleware/interface/types/geo/GeoCoordinateParser.h"

#include "zel/common/utils/Utf8.h"

#include <cstring>
#include <sstream>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

namespace {

// Reads two coordinates from left to right with one shared cursor. Each is collected in m_current,
// first degrees, then optional minutes and seconds, and its hemisphere letter decides whether it
// is stored as latitude or longitude, so the pair may come in either order. The cursor is not
// reset, so a parser object serves for one parse call. A failed parse may already have stored the
// first coordinate.
constexpr std::uint32_t kDegreeSign = 0x00B0;    // U+00B0 DEGREE SIGN
constexpr std::uint32_t kPrime = 0x2032;         // U+2032 PRIME
constexpr std::uint32_t kDoublePrime = 0x2033;   // U+2033 DOUBLE PRIME
constexpr unsigned char kLegacyDegreeByte = 0xF8;
constexpr std::size_t kMinNumberLength = 4;
constexpr char kSeparators[] = " ,;";

struct Hemisphere {
    char letter;
    bool latitude;
    bool negative;
};
constexpr Hemisphere kHemispheres[] = {
    {'N', true, false}, {'S', true, true}, {'E', false, false}, {'O', false, false}, {'W', false, true}};

// strchr also finds the terminating zero of the list, so a zero character in the text must be
// excluded first.
bool isSeparator(char c) { return c != '\0' && std::strchr(kSeparators, c) != nullptr; }

}  // namespace

bool GeoCoordinateParser::parse() {
    return parseCoordinate() && skipSeparators() && parseCoordinate();
}

bool GeoCoordinateParser::skipSeparators() {
    if (m_cursor >= m_text.size() || !isSeparator(m_text[m_cursor])) {
        return false;
    }
    while (m_cursor < m_text.size() && isSeparator(m_text[m_cursor])) {
        ++m_cursor;
    }
    return true;
}

bool GeoCoordinateParser::parseCoordinate() {
    // Every coordinate starts from zero, so it takes nothing over from the one before.
    m_current = geo::DegMinSec();
    if (!parseDegrees()) {
        return false;
    }
    // Minutes and seconds may be missing, so their failure does not end the coordinate; the
    // hemisphere check decides whether the cursor stands at an acceptable place.
    if (parseMinutes()) {
        parseSeconds();
    }
    return parseHemisphere();
}

template <typename T>
bool GeoCoordinateParser::readNumber(T& value) {
    if (m_cursor >= m_text.size() || m_text.size() - m_cursor < kMinNumberLength) {
        return false;
    }
    std::istringstream in(m_text.substr(m_cursor));
    T number{};
    // A number running to the end of the text leaves no room for a hemisphere letter. With the end
    // flag set, tellg would also return -1 and spoil the cursor.
    if (!(in >> number) || in.eof()) {
        return false;
    }
    value = number;
    // The stream skips leading blanks, and tellg counts them along with the digits.
    m_cursor += static_cast<std::size_t>(in.tellg());
    return true;
}

bool GeoCoordinateParser::skipMark(std::uint32_t mark, std::uint32_t alternative) {
    if (m_cursor >= m_text.size()) {
        return false;
    }
    std::int32_t codePoint = 0;
    zel::common::utils::decodeUtf8Char(codePoint, m_text.substr(m_cursor));
    const auto cp = static_cast<std::uint32_t>(codePoint);
    if (cp == mark || cp == alternative) {
        // The cursor counts bytes, so it advances by the encoded length: 1 for an apostrophe, 2
        // for U+00B0, 3 for U+2032.
        m_cursor += zel::common::utils::encodeUtf8Char(cp).size();
        return true;
    }
    return false;
}

bool GeoCoordinateParser::parseDegrees() {
    if (!readNumber(m_current.degrees)) {
        return false;
    }
    if (skipMark(kDegreeSign, kDegreeSign)) {
        return true;
    }
    const char c = m_cursor < m_text.size() ? m_text[m_cursor] : '\0';
    // The single byte 0xF8 is not valid UTF-8 and is compared raw; the cast matters where char is
    // signed.
    if (c == geo::kDegreeMark || static_cast<unsigned char>(c) == kLegacyDegreeByte) {
        ++m_cursor;
        return true;
    }
    return false;
}

bool GeoCoordinateParser::parseMinutes() {
    return readNumber(m_current.minutes) &&
           skipMark(static_cast<unsigned char>(geo::kMinuteMark), kPrime);
}

bool GeoCoordinateParser::parseSeconds() {
    return readNumber(m_current.seconds) &&
           skipMark(static_cast<unsigned char>(geo::kSecondMark), kDoublePrime);
}

void GeoCoordinateParser::negateCurrent() {
    // Zero degrees have no sign of their own, so 0 degrees 30 minutes south keeps its sign in the
    // flag and means -0.5.
    m_current.degrees = static_cast<std::int16_t>(-m_current.degrees);
    m_current.negative = !m_current.negative;
}

bool GeoCoordinateParser::parseHemisphere() {
    if (m_cursor >= m_text.size()) {
        return false;
    }
    for (const Hemisphere& hemisphere : kHemispheres) {
        if (m_text[m_cursor] != hemisphere.letter) {
            continue;
        }
        // The sign has to be applied before storing, because the store methods copy m_current.
        if (hemisphere.negative) {
            negateCurrent();
        }
        if (hemisphere.latitude) {
            storeLatitude();
        } else {
            storeLongitude();
        }
        ++m_cursor;
        return true;
    }
    return false;
}

}}}}}  // namespace zel::nav::middleware::interface::types
