// Fuzz target: geographic positions read from text, as a coordinate pair ("52°31′12.5″N, 13°24′36″E")
// and in the printed form ("GeoPosition [Lat:52^31'12", Lon:13^24'18"]"). Every position read is
// printed, and the printed form reads back to the same whole second.
#include "zel/common/errors/InvalidArgumentException.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using zel::common::errors::InvalidArgumentException;
using zel::nav::middleware::interface::types::GeoPosition;

constexpr double kHalfSecond = 0.5 / 3600.0;
constexpr double kSlack = 2 * GeoPosition::kDegreesPerUnit;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

/// Degrees apart, the short way round for longitudes.
double apart(double a, double b, bool aroundTheGlobe) {
    const double d = std::fabs(a - b);
    return aroundTheGlobe ? std::fmin(d, 360.0 - d) : d;
}

void printAndReadBack(const GeoPosition& position) {
    std::ostringstream out;
    out << position;
    std::istringstream in(out.str());
    GeoPosition read;
    in >> read;
    check(static_cast<bool>(in));
    check(apart(read.getLatitudeInDegrees(), position.getLatitudeInDegrees(), false) <= kHalfSecond + kSlack);
    check(apart(read.getLongitudeInDegrees(), position.getLongitudeInDegrees(), true) <= kHalfSecond + kSlack);
    position.getLatitudeString(3);
    position.getLongitudeString(3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        printAndReadBack(GeoPosition(text));
    } catch (const InvalidArgumentException&) {
    }
    std::istringstream in(text);
    GeoPosition printed(1, 2);
    try {
        in >> printed;
    } catch (const InvalidArgumentException&) {
        check(printed == GeoPosition(1, 2));
        return 0;
    }
    if (in) {
        printAndReadBack(printed);
    }
    return 0;
}
