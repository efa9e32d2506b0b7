#include "hybridmap/match/TraceReader.h"

#include "vesktools/NMEAFileReader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace hybridmap::match {

namespace {

/// One value of a row: where its column is and how it is read into the fix.
struct Column {
    const char* name;
    bool required;
    /// Reads the text into the fix; an empty optional when it reads, else the reason it does not.
    std::optional<std::string> (*read)(const std::string& text, TraceFix& fix);
};

bool parseDouble(const std::string& text, double& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

std::optional<std::string> readDrive(const std::string& text, TraceFix& fix)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || end != text.c_str() + text.size()) {
        return std::string("id \"") + text + "\" is no whole number";
    }
    fix.drive = value;
    return std::nullopt;
}

/// A reader of a number column: `low` <= value <= `high`.
template <double TraceFix::*kField, int kLow, int kHigh>
std::optional<std::string> readNumber(const std::string& text, TraceFix& fix)
{
    double value = 0;
    if (!parseDouble(text, value) || value < kLow || value > kHigh) {
        return std::string("\"") + text + "\" is no number from " + std::to_string(kLow) + " to " + std::to_string(kHigh);
    }
    fix.*kField = value;
    return std::nullopt;
}

std::optional<std::string> readTimestamp(const std::string& text, TraceFix& fix)
{
    if (!parseDouble(text, fix.timestampS) || fix.timestampS < 0) {
        return std::string("timestamp \"") + text + "\" is no number of seconds";
    }
    return std::nullopt;
}

std::optional<std::string> readHeading(const std::string& text, TraceFix& fix)
{
    double value = 0;
    if (!parseDouble(text, value)) {
        return std::string("heading \"") + text + "\" is no number";
    }
    fix.headingDeg = std::fmod(std::fmod(value, 360.0) + 360.0, 360.0);
    return std::nullopt;
}

constexpr int kMaxSpeedMps = 1000;

const Column kColumns[] = {
    {kDriveColumn, true, readDrive},
    {kLonColumn, true, readNumber<&TraceFix::lonDeg, -180, 180>},
    {kLatColumn, true, readNumber<&TraceFix::latDeg, -90, 90>},
    {kTimestampColumn, true, readTimestamp},
    {kSpeedColumn, false, readNumber<&TraceFix::speedMps, 0, kMaxSpeedMps>},
    {kHeadingColumn, false, readHeading},
};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];
constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(kSeparator, start);
        std::string field = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t first = field.find_first_not_of(" \t");
        const std::size_t last = field.find_last_not_of(" \t\r");
        fields.push_back(first == std::string::npos ? std::string() : field.substr(first, last - first + 1));
        if (end == std::string::npos) {
            return fields;
        }
        start = end + 1;
    }
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

std::string where(const std::string& name, std::size_t line) { return name + ":" + std::to_string(line) + ": "; }

}  // namespace

Trace readCsvTrace(std::istream& in, const std::string& name)
{
    Trace trace;
    std::string line;
    std::size_t lineNumber = 0;
    bool header = false;
    while (!header && std::getline(in, line)) {
        ++lineNumber;
        header = !blank(line);
    }
    if (!header) {
        throw TraceError(where(name, lineNumber == 0 ? 1 : lineNumber) + "no header line");
    }
    std::size_t index[kColumnCount];
    const std::vector<std::string> names = splitFields(line);
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        index[c] = kAbsent;
        for (std::size_t f = 0; f < names.size(); ++f) {
            if (names[f] == kColumns[c].name && index[c] == kAbsent) {
                index[c] = f;
            }
        }
        if (index[c] == kAbsent && kColumns[c].required) {
            throw TraceError(where(name, lineNumber) + "the header has no column \"" + kColumns[c].name + "\"");
        }
    }
    while (std::getline(in, line)) {
        ++lineNumber;
        if (blank(line)) {
            continue;
        }
        const std::vector<std::string> fields = splitFields(line);
        TraceFix fix;
        fix.line = lineNumber;
        std::optional<std::string> fault;
        for (std::size_t c = 0; c < kColumnCount && !fault; ++c) {
            if (index[c] == kAbsent) {
                continue;
            }
            if (index[c] >= fields.size() || fields[index[c]].empty()) {
                if (kColumns[c].required) {
                    fault = std::string("no value in column \"") + kColumns[c].name + "\"";
                }
                continue;
            }
            fault = kColumns[c].read(fields[index[c]], fix);
        }
        if (fault) {
            trace.skipped.push_back(where(name, lineNumber) + *fault);
        } else {
            trace.fixes.push_back(fix);
        }
    }
    trace.motionDerived = deriveMotion(trace.fixes);
    return trace;
}

Trace readNmeaTrace(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        throw TraceError(where(path, 1) + "cannot be opened");
    }
    constexpr double kPositionScale = 1e-5;
    constexpr double kSpeedScale = 0.01;
    constexpr double kHeadingScale = 0.001;
    constexpr double kMsPerS = 1000.0;
    const std::string sentence = vesktools::NMEAFileReader::kSentenceId;
    vesktools::NMEAFileReader reader;
    Trace trace;
    std::string line;
    std::size_t lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const bool isSentence = line.find(sentence) != std::string::npos;
        if (!reader.parseSentence(line)) {
            if (isSentence) {
                trace.skipped.push_back(where(path, lineNumber) + "the sentence cannot be read");
            }
            continue;
        }
        const GPSPositionMsg_t& position = reader.getPositionMessage().m_msg;
        const GPSVelocityMsg_t& velocity = reader.getVelocityMessage().m_msg;
        constexpr std::uint8_t kBoth = vesktools::NMEAFileReader::kLongitudeBit | vesktools::NMEAFileReader::kLatitudeBit;
        if ((position.ui8ValidMask & kBoth) != kBoth) {
            trace.skipped.push_back(where(path, lineNumber) + "the sentence has no position");
            continue;
        }
        TraceFix fix;
        fix.drive = 1;
        fix.line = lineNumber;
        fix.lonDeg = position.i32Longitude * kPositionScale;
        fix.latDeg = position.i32Latitude * kPositionScale;
        fix.timestampS = position.ui32TimeStamp / kMsPerS;
        if ((velocity.ui8ValidMask & vesktools::NMEAFileReader::kSpeedBit) != 0) {
            fix.speedMps = velocity.ai32Velocity[vesktools::NMEAFileReader::kSpeedIndex] * kSpeedScale;
        }
        if ((velocity.ui8ValidMask & vesktools::NMEAFileReader::kHeadingBit) != 0) {
            fix.headingDeg = velocity.ai32Velocity[vesktools::NMEAFileReader::kHeadingIndex] * kHeadingScale;
        }
        trace.fixes.push_back(fix);
    }
    trace.motionDerived = deriveMotion(trace.fixes);
    return trace;
}

Trace readTraceFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        throw TraceError(where(path, 1) + "cannot be opened");
    }
    std::string line;
    while (std::getline(in, line) && blank(line)) {
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '$') {
        return readNmeaTrace(path);
    }
    in.clear();
    in.seekg(0);
    return readCsvTrace(in, path);
}

}  // namespace hybridmap::match
