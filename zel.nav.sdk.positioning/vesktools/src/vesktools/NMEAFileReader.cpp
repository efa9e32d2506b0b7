// NMEAFileReader: the "$GPRMC" fields into the GPS position, DOP and velocity messages, and the
// sentence times as milliseconds since the first sentence.
#include "vesktools/NMEAFileReader.h"

#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "zel/common/utils/Utf8.h"

namespace vesktools {

using zel::common::logging::LogLevel;

namespace {

constexpr const char* kSkipped = "NMEA sentence skipped, a field cannot be read: ";
constexpr const char* kTooLong = "NMEA line skipped, longer than ";
constexpr double kKnotsToCentimetresPerSecond = 51.44444444444444;
constexpr double kDegreesToMillidegrees = 1000.0;
constexpr double kMinutesPerDegree = 60.0;
constexpr double kCoordinateScale = 100000.0;
/// Digits of ddmmyy and hhmmss.
constexpr std::size_t kClockDigits = 6;
/// Digits of a fraction of a second that count (milliseconds).
constexpr std::size_t kFractionDigits = 3;
/// At most three digits of degrees (dddmm.mmmm).
constexpr std::size_t kMaxDegreeDigits = 3;
constexpr std::size_t kMinuteDigits = 2;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(const std::string& text, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        if (!isDigit(text[i])) {
            return false;
        }
    }
    return true;
}

/// The number of the digits text[from, from + count), which are digits.
int digitsValue(const std::string& text, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

/// A field: the text before the first comma. An empty field (a comma first) is absent and the line
/// goes on after its comma, so the later fields keep their places; without a comma the field is
/// absent and the line stays.
bool takeField(std::string& line, std::string& field)
{
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) {
        return false;
    }
    field = line.substr(0, comma);
    line.erase(0, comma + 1);
    return comma > 0;
}

/// Drops the text up to and with the first comma; returns where the comma was (npos for none).
std::size_t skipField(std::string& line)
{
    const std::size_t comma = line.find(',');
    if (comma != std::string::npos) {
        line.erase(0, comma + 1);
    }
    return comma;
}

/// A hemisphere field: true when it is the one letter of the negative side.
bool isNegativeHemisphere(std::string& line, char negative)
{
    const char first = line.empty() ? '\0' : line[0];
    const std::size_t comma = skipField(line);
    return comma == 1 && (first == negative || first == negative - 'A' + 'a');
}

/// Unsigned decimal text as a 32-bit value; anything else (also a value above the range) is 0.
std::uint32_t readUnsigned32(const std::string& text)
{
    if (text.empty() || !allDigits(text, 0, text.size())) {
        return 0;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return 0;
        }
    }
    return static_cast<std::uint32_t>(value);
}

/// A decimal number: an optional sign, digits, optionally a point and digits; anything else is 0.
double readNumber(const std::string& text)
{
    std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    const bool negative = i == 1 && text[0] == '-';
    double value = 0.0;
    std::size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
        value = value * 10.0 + (text[i] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && isDigit(text[i]); ++i, ++digits) {
            value += (text[i] - '0') * scale;
            scale /= 10.0;
        }
    }
    if (i != text.size() || digits == 0) {
        return 0.0;
    }
    return negative ? -value : value;
}

/// trunc(value) as a signed 32-bit value, held to the range.
std::int32_t truncateToInt32(double value)
{
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    if (!(value > kLow)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (!(value < kHigh)) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(std::trunc(value));
}

/// ddmm.mmmm or dddmm.mmmm in 1e-5 degree, rounded half away from zero; false when the text has no
/// point, fewer than two digits before it, or other characters than digits.
bool parseNmeaCoordinate(const std::string& text, std::int32_t& value)
{
    const std::size_t point = text.find('.');
    if (point == std::string::npos || point < kMinuteDigits || point - kMinuteDigits > kMaxDegreeDigits) {
        return false;
    }
    if (!allDigits(text, 0, point) || !allDigits(text, point + 1, text.size())) {
        return false;
    }
    const std::size_t degreeDigits = point - kMinuteDigits;
    const int degrees = digitsValue(text, 0, degreeDigits);
    const double minutes = readNumber(text.substr(degreeDigits));
    const double scaled = (degrees + minutes / kMinutesPerDegree) * kCoordinateScale;
    value = static_cast<std::int32_t>(scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5);
    return true;
}

/// The calendar record of ddmmyy and hhmmss (years since 1900, 20yy for yy).
bool readClock(const std::string& date, const std::string& time, std::tm& clock)
{
    if (date.size() < kClockDigits || time.size() < kClockDigits || !allDigits(date, 0, kClockDigits) ||
        !allDigits(time, 0, kClockDigits)) {
        return false;
    }
    clock = std::tm{};
    clock.tm_mday = digitsValue(date, 0, 2);
    clock.tm_mon = digitsValue(date, 2, 2) - 1;
    clock.tm_year = digitsValue(date, 4, 2) + 100;
    clock.tm_hour = digitsValue(time, 0, 2);
    clock.tm_min = digitsValue(time, 2, 2);
    clock.tm_sec = digitsValue(time, 4, 2);
    return true;
}

/// The milliseconds of the digits after the point of hhmmss.fff (".5" is 500); false when the
/// text goes on with anything but a point and digits.
bool readFraction(const std::string& time, std::int64_t& millis)
{
    millis = 0;
    if (time.size() == kClockDigits) {
        return true;
    }
    if (time[kClockDigits] != '.' || !allDigits(time, kClockDigits + 1, time.size())) {
        return false;
    }
    std::int64_t scale = 100;
    for (std::size_t i = kClockDigits + 1; i < time.size() && i <= kClockDigits + kFractionDigits; ++i) {
        millis += (time[i] - '0') * scale;
        scale /= 10;
    }
    return true;
}

}  // namespace

NMEAFileReader::NMEAFileReader()
{
    resetMessages();
}

NMEAFileReader::~NMEAFileReader()
{
    if (m_Input.is_open()) {
        m_Input.close();
    }
}

bool NMEAFileReader::open(const std::wstring& path)
{
    if (m_Input.is_open()) {
        m_Input.close();
    }
    const std::string narrow = zel::common::utils::toUtf8(path);
    // Only a regular file: a pipe or device would block the timer thread or never end.
    struct stat info {};
    if (::stat(narrow.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        m_Input.setstate(std::ios::failbit);
        return false;
    }
    m_Input.open(narrow, std::ios::in | std::ios::binary);
    if (m_Input.is_open()) {
        m_Input.clear();
    } else {
        m_Input.setstate(std::ios::failbit);
    }
    return m_Input.is_open();
}

bool NMEAFileReader::readNextSentence()
{
    if (!m_Input.is_open()) {
        return false;
    }
    std::string line;
    while (readLine(line)) {
        if (line.size() > kMaxLineLength) {
            ZEL_LOG(m_Logger, LogLevel::Debug, kTooLong << kMaxLineLength);
            continue;
        }
        if (parseSentence(line)) {
            return true;
        }
    }
    return false;
}

bool NMEAFileReader::readLine(std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        const std::ifstream::int_type c = m_Input.get();
        if (c == std::ifstream::traits_type::eof()) {
            return any;
        }
        any = true;
        if (c == '\n') {
            return true;
        }
        // Past the bound one more character marks the line as too long; the rest is dropped.
        if (line.size() <= kMaxLineLength) {
            line.push_back(static_cast<char>(c));
        }
    }
}

bool NMEAFileReader::parseSentence(const std::string& line)
{
    resetMessages();
    const Parse result = parseFields(line);
    if (result == Parse::Malformed) {
        ZEL_LOG(m_Logger, LogLevel::Debug, kSkipped << line);
        resetMessages();
    }
    return result == Parse::Sentence;
}

NMEAFileReader::Parse NMEAFileReader::parseFields(std::string line)
{
    if (line.empty()) {
        return Parse::NotASentence;
    }
    if (line[0] != '$' && line.find(',') != std::string::npos) {
        std::string prefix;
        takeField(line, prefix);
        setTimeStamp(readUnsigned32(prefix));
    }
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos || line.compare(0, comma, kSentenceId) != 0) {
        return Parse::NotASentence;
    }
    line.erase(0, comma + 1);

    GPSPositionMsg_t& position = m_PositionMsg.m_msg;
    GPSVelocityMsg_t& velocity = m_VelocityMsg.m_msg;
    std::string time;
    const bool hasTime = takeField(line, time);
    if (hasTime) {
        position.ui32TowSeconds = 0;
    }
    skipField(line);  // status

    std::string field;
    if (takeField(line, field)) {
        if (!parseNmeaCoordinate(field, position.i32Latitude)) {
            return Parse::Malformed;
        }
        position.ui8ValidMask |= kLatitudeBit;
    }
    if (isNegativeHemisphere(line, 'S')) {
        position.i32Latitude = -position.i32Latitude;
    }
    if (takeField(line, field)) {
        if (!parseNmeaCoordinate(field, position.i32Longitude)) {
            return Parse::Malformed;
        }
        position.ui8ValidMask |= kLongitudeBit;
    }
    if (isNegativeHemisphere(line, 'W')) {
        position.i32Longitude = -position.i32Longitude;
    }
    if (takeField(line, field)) {
        velocity.ui8ValidMask |= kSpeedBit;
        velocity.ai32Velocity[kSpeedIndex] = truncateToInt32(readNumber(field) * kKnotsToCentimetresPerSecond);
    }
    if (takeField(line, field)) {
        velocity.ui8ValidMask |= kHeadingBit;
        velocity.ai32Velocity[kHeadingIndex] = truncateToInt32(readNumber(field) * kDegreesToMillidegrees);
    }
    std::string date;
    const bool hasDate = takeField(line, date);
    if (hasTime && hasDate && position.ui32TimeStamp == 0) {
        std::uint32_t timeStamp = 0;
        if (!computeTimestamp(date, time, timeStamp)) {
            return Parse::Malformed;
        }
        setTimeStamp(timeStamp);
    }
    position.ui32Status = 0;
    position.ui32FixWord = 0;
    return Parse::Sentence;
}

bool NMEAFileReader::computeTimestamp(const std::string& date, const std::string& time, std::uint32_t& timeStamp)
{
    std::tm clock{};
    std::int64_t fraction = 0;
    if (!readClock(date, time, clock) || !readFraction(time, fraction)) {
        return false;
    }
    if (!m_bTimeReferenceSet) {
        m_TimeReference = clock;
        m_bTimeReferenceSet = true;
    }
    // UTC fields: no local time, so no daylight-saving step between two sentences.
    std::tm reference = m_TimeReference;
    const std::int64_t seconds = static_cast<std::int64_t>(::timegm(&clock)) - static_cast<std::int64_t>(::timegm(&reference));
    // Modulo 2^32, as the messages' time stamps run.
    timeStamp = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds * 1000 + fraction));
    return true;
}

void NMEAFileReader::setTimeStamp(std::uint32_t timeStamp)
{
    m_PositionMsg.m_msg.ui32TimeStamp = timeStamp;
    m_DOPMsg.m_msg.ui32TimeStamp = timeStamp;
    m_VelocityMsg.m_msg.ui32TimeStamp = timeStamp;
}

void NMEAFileReader::resetMessages()
{
    m_PositionMsg = GPSPositionMsg();
    m_VelocityMsg = GPSVelocityMsg();
    m_DOPMsg = GPSDOPMsg();
    GPSDOPMsg_t& dop = m_DOPMsg.m_msg;
    dop.ui16ValidMask = kDOPValidMask;
    dop.ui8Value = kDOPSatellites;
    // PDOP, HDOP, VDOP, the fifth value and GDOP; the sixth stays 0.
    for (std::size_t i = 0; i + 1 < VP_GPS_DOP_VALUES; ++i) {
        dop.aui16Dop[i] = kDOPValue;
    }
    dop.ui32FixType = kDOPFixDimension;
}

}  // namespace vesktools
