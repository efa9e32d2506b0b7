// A coordinate split into degrees, minutes and seconds, with the marks of its text forms.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_DEGMINSEC_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_DEGMINSEC_H

#include <cstdint>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo {

constexpr char kDegreeMark = '^';
constexpr char kMinuteMark = '\'';
constexpr char kSecondMark = '"';

/// Degrees, minutes and seconds; `negative` keeps the sign of a coordinate whose degrees are 0.
struct DegMinSec {
    std::int16_t degrees = 0;
    std::uint16_t minutes = 0;
    double seconds = 0.0;
    bool negative = false;
};

/// The value in degrees: sign x (|degrees| + (minutes + seconds / 60) / 60), the sign being that
/// of the degrees or `negative` (-32768 degrees count as 32768 for the magnitude).
double degreesOf(const DegMinSec& value);

}  // namespace geo
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
