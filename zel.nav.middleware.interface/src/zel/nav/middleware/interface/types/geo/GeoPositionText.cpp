// Text forms of GeoPosition: degree-minute-second splits and strings, the printed form and its
// reading, the web-map link and construction from parsed text.
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

#include "zel/nav/middleware/interface/types/geo/DegMinSec.h"
#include "zel/nav/middleware/interface/types/geo/GeoCoordinateParser.h"

#include "zel/common/errors/InvalidArgumentException.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <istream>
#include <mutex>
#include <ostream>
#include <sstream>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

namespace {

using zel::common::errors::InvalidArgumentException;

constexpr double kMinutesPerDegree = 60.0;
constexpr double kSecondsPerMinute = 60.0;
// The largest minute and second-to-minute carry rule is shared by both splitting steps: a minute
// count of 60 becomes 0 and moves the degrees by one.
constexpr std::uint16_t kMaxMinute = 59;
constexpr std::uint16_t kMinutesPerDegreeInt = 60;
/// Powers of ten used exactly for the usual precisions.
constexpr double kExactPowersOfTen[] = {1.0, 10.0, 100.0, 1000.0};
constexpr int kLetterDegreesWidth = 3;
// One column for the sign and three for the degrees, so longitudes down to -180 line up; the
// lettered form needs no sign column.
constexpr int kSignedDegreesWidth = 4;
constexpr int kMinutesWidth = 2;
// Two digits of whole seconds and the decimal point, added to the number of decimals: precision 3
// gives a width of 6, as in "12.500".
constexpr int kSecondsExtraWidth = 3;
constexpr int kWholeSecondsWidth = 2;
constexpr char kLatitudeLetters[] = "NS";
constexpr char kLongitudeLetters[] = "EW";
constexpr char kNegativeZeroDegrees[] = "-0";

// The printed form is also the input format of `operator>>`. A change to the prefix, a label or
// the separator needs the matching change in `kReadPrefixRest`, `kLabelLength` or
// `kCharactersAfterLatitude`, or printed positions no longer read back.
constexpr char kPrintPrefix[] = "GeoPosition [";
constexpr char kLatitudeLabel[] = "Lat:";
constexpr char kLongitudeLabel[] = "Lon:";
constexpr char kPrintSeparator[] = ", ";
constexpr char kPrintEnd[] = "]";
/// Reading skips the first character of the prefix, then checks the rest of it.
constexpr char kReadPrefixRest[] = "eoPosition [";
// `sizeof` counts the terminating null character, which is not in the stream.
constexpr std::size_t kReadPrefixRestLength = sizeof(kReadPrefixRest) - 1;
// Taken from the latitude label but used for the longitude label too, so both must keep the same
// length.
constexpr std::size_t kLabelLength = sizeof(kLatitudeLabel) - 1;
/// The second mark, "," and " " between the latitude and the longitude label.
constexpr std::streamsize kCharactersAfterLatitude = 3;
constexpr char kInvalidSizeMessage[] = "String in stream buffer has invalid size.";
constexpr char kUnknownStringMessage[] = "unknownString";
constexpr char kParseErrorStart[] = "Unable to parse geographical coordinate from string \"";
constexpr char kParseErrorEnd[] = "\"!\n";

constexpr char kDefaultWebMapLinkPrefix[] = "geo:";

// Guards `webMapLinkPrefix()`. Both are function-local statics, so they are built on first use and
// can be used while other static objects are still being initialised.
std::mutex& webMapLinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& webMapLinkPrefix() {
    static std::string prefix = kDefaultWebMapLinkPrefix;
    return prefix;
}

/// Moves the degrees one away from zero; a value of 0 degrees follows the sign of the coordinate.
void carryIntoDegrees(std::int16_t& degrees, double value) {
    // With 0 degrees the integer has no sign, so the original value decides: -0.9999 splits into 0
    // degrees and must carry to -1, not to 1.
    if (degrees < 0 || (degrees == 0 && value < 0)) {
        degrees = static_cast<std::int16_t>(degrees - 1);
    } else {
        degrees = static_cast<std::int16_t>(degrees + 1);
    }
}

double powerOfTen(std::uint16_t precision) {
    if (precision < std::size(kExactPowersOfTen)) {
        return kExactPowersOfTen[precision];
    }
    return std::pow(10.0, precision);
}

/// Reads exactly `text.size()` characters and requires them to equal `text`.
void expectText(std::istream& in, const char* text, std::size_t length) {
    std::string read(length, '\0');
    in.read(&read[0], static_cast<std::streamsize>(length));
    // A stream that had already failed reads nothing and ends up here too, so an unreadable number
    // before a label is reported as this exception at the label.
    if (!in || static_cast<std::size_t>(in.gcount()) != length) {
        throw InvalidArgumentException(kInvalidSizeMessage);
    }
    if (read.compare(0, length, text, length) != 0) {
        throw InvalidArgumentException(kUnknownStringMessage);
    }
}

void readDegMinSec(std::istream& in, geo::DegMinSec& value) {
    // "-0" keeps its sign in `negative`: the degrees alone cannot carry it.
    in >> std::ws;
    // The sign has to be looked at before the extraction below consumes it.
    value.negative = in.peek() == '-';
    in >> value.degrees;
    // The mark is skipped without a check, so any single character passes; a mark of more than one
    // character would leave its rest in front of the next number.
    in.ignore(1);
    in >> value.minutes;
    in.ignore(1);
    in >> value.seconds;
}

/// Splits `value` by `toDegMinSec`; seconds that would round to 60 at `precision` decimals carry
/// into the minutes and, past 59 minutes, into the degrees.
void splitRounded(double value, std::uint16_t precision, std::int16_t& degrees,
                  std::uint16_t& minutes, double& seconds) {
    const double b = powerOfTen(precision);
    GeoPosition::toDegMinSec(value, degrees, minutes, seconds);
    // Compares in units of the last decimal, rounding half up. At precision 1, 59.96 seconds give
    // trunc(599.6 + 0.5) = 600, which reaches 600 and carries; 59.94 give 599 and stay.
    if (std::trunc(seconds * b + 0.5) >= std::trunc(b * kSecondsPerMinute)) {
        ++minutes;
        // What is left is the small distance to 60, which prints as zero: 59.96 becomes 0.04,
        // "0.0" at precision 1. The absolute value keeps a minus sign out of the text.
        seconds = std::fabs(seconds - kSecondsPerMinute);
        if (minutes > kMaxMinute) {
            minutes = static_cast<std::uint16_t>(minutes - kMinutesPerDegreeInt);
            carryIntoDegrees(degrees, value);
        }
    }
}

/// The signed degrees; a value between -1 and 0 degrees reads "-0".
std::string signedDegreesText(std::int16_t degrees, double value) {
    // `std::to_string(0)` would lose the sign, and -0.5 degrees would print like 0.5. After a
    // carry to -1 the number has its own sign again.
    if (degrees == 0 && value < 0) {
        return kNegativeZeroDegrees;
    }
    return std::to_string(degrees);
}

void printDegMinSec(std::ostream& out, double degrees) {
    std::int16_t d = 0;
    std::uint16_t m = 0;
    double s = 0.0;
    // Precision 0 matches the whole seconds printed below. 52.9999 degrees split into 52, 59 and
    // about 59.64 seconds; these round to 60, so the carry makes it 53 degrees, 0 minutes and 0
    // seconds.
    splitRounded(degrees, 0, d, m, s);
    out << signedDegreesText(d, degrees) << geo::kDegreeMark << m << geo::kMinuteMark
        << std::floor(s + 0.5) << geo::kSecondMark;
}

GeoPosition fromDegMinSec(const geo::DegMinSec& latitude, const geo::DegMinSec& longitude) {
    return GeoPosition(geo::degreesOf(latitude), geo::degreesOf(longitude));
}

}  // namespace

double geo::degreesOf(const DegMinSec& value) {
    // The minutes and seconds are added to the magnitude and the sign is applied last. -13
    // degrees, 24 minutes and 18 seconds give 13 + 24.3 / 60 = 13.405, hence -13.405; adding to
    // the signed degrees would give -12.595.
    const int magnitude = std::abs(static_cast<int>(value.degrees));
    const double degrees =
        magnitude + (value.minutes + value.seconds / kSecondsPerMinute) / kMinutesPerDegree;
    // The `negative` flag counts only at 0 degrees; otherwise the sign of the degrees wins.
    const bool negative = value.degrees < 0 || (value.degrees == 0 && value.negative);
    return negative ? -degrees : degrees;
}

// The sign comes from the degrees alone here, because the flag is passed as false: 0 degrees count
// as north or east.
GeoPosition::GeoPosition(std::int16_t latDegrees, std::uint16_t latMinutes, double latSeconds,
                         std::int16_t lonDegrees, std::uint16_t lonMinutes, double lonSeconds)
    : GeoPosition(fromDegMinSec({latDegrees, latMinutes, latSeconds, false},
                                {lonDegrees, lonMinutes, lonSeconds, false})) {}

// Throws `InvalidArgumentException`, quoting the text, before any parsed coordinate is used.
GeoPosition::GeoPosition(const std::string& text) {
    GeoCoordinateParser parser(text);
    if (!parser.parse()) {
        throw InvalidArgumentException(kParseErrorStart + text + kParseErrorEnd);
    }
    *this = fromDegMinSec(parser.getLatitude(), parser.getLongitude());
}

// Truncates toward zero and puts the sign into the degrees only; minutes and seconds come from the
// absolute value. -0.5 gives 0 degrees, 30 minutes and 0 seconds, so a caller that needs the sign
// must keep `value`.
void GeoPosition::toDegMinSec(double value, std::int16_t& degrees, std::uint16_t& minutes,
                              double& seconds) {
    // NaN and infinities are split as 0, since converting them to an integer is undefined.
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    // Limited to the 16-bit range before the cast, because converting a larger double would be
    // undefined.
    degrees = static_cast<std::int16_t>(
        std::max<double>(INT16_MIN, std::min<double>(INT16_MAX, std::trunc(value))));
    double whole = 0.0;
    const double fraction = std::modf(std::fabs(value), &whole);
    double minuteFraction = 0.0;
    minutes = static_cast<std::uint16_t>(std::trunc(fraction * kMinutesPerDegree));
    seconds = std::modf(fraction * kMinutesPerDegree, &minuteFraction) * kSecondsPerMinute;
    // Keeps the seconds below 60 should the product above reach it, with the same carry as in
    // `splitRounded`.
    if (seconds >= kSecondsPerMinute) {
        seconds -= kSecondsPerMinute;
        ++minutes;
        if (minutes > kMaxMinute) {
            minutes = static_cast<std::uint16_t>(minutes - kMinutesPerDegreeInt);
            carryIntoDegrees(degrees, value);
        }
    }
}

void GeoPosition::getLatitudeDegMinSec(std::int16_t& degrees, std::uint16_t& minutes,
                                       double& seconds) const {
    toDegMinSec(getLatitudeInDegrees(), degrees, minutes, seconds);
}

void GeoPosition::getLongitudeDegMinSec(std::int16_t& degrees, std::uint16_t& minutes,
                                        double& seconds) const {
    toDegMinSec(getLongitudeInDegrees(), degrees, minutes, seconds);
}

// With letters, the degrees are unsigned and the hemisphere letter ends the text; with null, the
// degrees carry the sign, "-0" included. The split is rounded at the same precision as the output,
// so the seconds do not show as 60.
std::string GeoPosition::formatDegMinSec(const char* letters, std::uint16_t precision, double value) {
    std::int16_t degrees = 0;
    std::uint16_t minutes = 0;
    double seconds = 0.0;
    splitRounded(value, precision, degrees, minutes, seconds);

    std::ostringstream out;
    if (letters != nullptr) {
        out << std::setw(kLetterDegreesWidth) << std::abs(static_cast<int>(degrees));
    } else {
        out << std::setw(kSignedDegreesWidth) << signedDegreesText(degrees, value);
    }
    // `std::setw` holds for the next output only, so each number sets its own width; short numbers
    // are padded with blanks.
    out << geo::kDegreeMark << std::setw(kMinutesWidth) << minutes << geo::kMinuteMark;
    // Without decimals there is no decimal point either, so two columns are enough.
    const int secondsWidth = precision == 0 ? kWholeSecondsWidth : precision + kSecondsExtraWidth;
    out << std::fixed << std::setprecision(precision) << std::setw(secondsWidth) << seconds
        << geo::kSecondMark;
    if (letters != nullptr) {
        // The first letter is for zero and positive values, the second for negative ones. The test
        // uses `value`, as the degrees of -0.5 are 0.
        out << (value >= 0 ? letters[0] : letters[1]);
    }
    return out.str();
}

std::string GeoPosition::getLatitudeString(std::uint16_t precision) const {
    return formatDegMinSec(kLatitudeLetters, precision, getLatitudeInDegrees());
}

std::string GeoPosition::getLongitudeString(std::uint16_t precision) const {
    return formatDegMinSec(kLongitudeLetters, precision, getLongitudeInDegrees());
}

std::string GeoPosition::getWebMapLink() const {
    std::ostringstream out;
    // The prefix is fetched as a copy, so the lock is not held while the link is put together.
    out << getWebMapLinkPrefix() << getLatitudeInDegrees() << ',' << getLongitudeInDegrees();
    return out.str();
}

// The prefix is shared by the whole process: links built afterwards use it, whichever position
// they come from.
void GeoPosition::setWebMapLinkPrefix(const std::string& prefix) {
    const std::lock_guard<std::mutex> lock(webMapLinkMutex());
    webMapLinkPrefix() = prefix;
}

// Returns a copy made while the lock is held; a reference would let callers read the string during
// a change.
std::string GeoPosition::getWebMapLinkPrefix() {
    const std::lock_guard<std::mutex> lock(webMapLinkMutex());
    return webMapLinkPrefix();
}

std::ostream& operator<<(std::ostream& out, const GeoPosition& position) {
    out << kPrintPrefix << kLatitudeLabel;
    printDegMinSec(out, position.getLatitudeInDegrees());
    out << kPrintSeparator << kLongitudeLabel;
    printDegMinSec(out, position.getLongitudeInDegrees());
    return out << kPrintEnd;
}

// Wrong or missing fixed text throws `InvalidArgumentException`, whereas an unreadable number in
// the longitude only leaves the stream failed. `position` keeps its old value in both cases, as it
// is assigned last.
std::istream& operator>>(std::istream& in, GeoPosition& position) {
    in.ignore(1);
    expectText(in, kReadPrefixRest, kReadPrefixRestLength);
    expectText(in, kLatitudeLabel, kLabelLength);
    geo::DegMinSec latitude;
    readDegMinSec(in, latitude);
    in.ignore(kCharactersAfterLatitude);
    expectText(in, kLongitudeLabel, kLabelLength);
    geo::DegMinSec longitude;
    readDegMinSec(in, longitude);
    if (in) {
        position = fromDegMinSec(latitude, longitude);
    }
    return in;
}

}}}}}  // namespace zel::nav::middleware::interface::types
