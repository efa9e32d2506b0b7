#include "hybridmap/match/TraceReader.h"

#include "hybridmap/match/FixValues.h"
#include "hybridmap/match/GpxTrace.h"

#include "vesktools/NMEAFileReader.h"

#include "vo/fs/whole_file.h"

#include <fstream>
#include <map>
#include <optional>

namespace hybridmap::match {

namespace {

/// One value of a row: where its column is and how it is read into the fix.
struct Column {
    const char* name;
    bool required;
    std::optional<std::string> (*read)(const std::string& text, TraceFix& fix);
};

const Column kColumns[] = {
    {kDriveColumn, true, readDriveValue},         {kLonColumn, true, readLonValue},
    {kLatColumn, true, readLatValue},             {kTimestampColumn, true, readTimestampValue},
    {kSpeedColumn, false, readSpeedValue},        {kHeadingColumn, false, readHeadingValue},
};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];
constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

/// The talkers whose RMC sentences are read: GPS, any constellation, GLONASS, Galileo, BeiDou.
constexpr const char* kTalkers[] = {"GP", "GN", "GL", "GA", "GB"};
constexpr const char* kFixSentence = "RMC";
constexpr const char* kFromRmcOnly = " (the fixes are read from RMC sentences)";
constexpr const char* kNoSentence = "lines that are no NMEA sentence";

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

/// Drops a byte order mark at the start of the text.
void dropByteOrderMark(std::string& line)
{
    if (line.rfind(kByteOrderMark, 0) == 0) {
        line.erase(0, std::char_traits<char>::length(kByteOrderMark));
    }
}

/// The sentence of an NMEA line in the form the framework's reader takes, or why it is ignored.
/// The address (talker and type) follows the '$', which may come after a time-stamp prefix.
std::optional<std::string> normaliseSentence(std::string& line)
{
    const std::size_t dollar = line[0] == '$' ? 0 : line.find(",$");
    if (dollar == std::string::npos) {
        return std::string(kNoSentence);
    }
    const std::size_t start = line[0] == '$' ? 1 : dollar + 2;
    const std::size_t comma = line.find(',', start);
    const std::string address = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    constexpr std::size_t kTalkerLength = 2;
    if (comma == std::string::npos || address.size() != kTalkerLength + 3) {
        return std::string(kNoSentence);
    }
    const std::string type = address.substr(kTalkerLength);
    if (type != kFixSentence) {
        return type + kFromRmcOnly;
    }
    const std::string talker = address.substr(0, kTalkerLength);
    for (const char* known : kTalkers) {
        if (talker == known) {
            const std::string framework = std::string(vesktools::NMEAFileReader::kSentenceId).substr(1, kTalkerLength);
            line.replace(start, kTalkerLength, framework);
            return std::nullopt;
        }
    }
    return "RMC of the talker " + talker + ", which is not read";
}

}  // namespace

Trace readCsvTrace(std::istream& in, const std::string& name)
{
    Trace trace;
    std::string line;
    std::size_t lineNumber = 0;
    bool header = false;
    while (!header && std::getline(in, line)) {
        ++lineNumber;
        if (lineNumber == 1) {
            dropByteOrderMark(line);
        }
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
            addFix(trace, fix, where(name, lineNumber));
        }
    }
    return trace;
}

Trace readNmeaTrace(std::istream& in, const std::string& name)
{
    constexpr double kPositionScale = 1e-5;
    constexpr double kSpeedScale = 0.01;
    constexpr double kHeadingScale = 0.001;
    constexpr double kMsPerS = 1000.0;
    vesktools::NMEAFileReader reader;
    Trace trace;
    std::map<std::string, std::size_t> ignored;
    std::string line;
    std::size_t lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (lineNumber == 1) {
            dropByteOrderMark(line);
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (blank(line)) {
            continue;
        }
        if (const std::optional<std::string> reason = normaliseSentence(line)) {
            ++ignored[*reason];
            continue;
        }
        if (!reader.parseSentence(line)) {
            trace.skipped.push_back(where(name, lineNumber) + "the sentence cannot be read");
            continue;
        }
        const GPSPositionMsg_t& position = reader.getPositionMessage().m_msg;
        const GPSVelocityMsg_t& velocity = reader.getVelocityMessage().m_msg;
        constexpr std::uint8_t kBoth = vesktools::NMEAFileReader::kLongitudeBit | vesktools::NMEAFileReader::kLatitudeBit;
        if ((position.ui8ValidMask & kBoth) != kBoth) {
            trace.skipped.push_back(where(name, lineNumber) + "the sentence has no position");
            continue;
        }
        TraceFix fix;
        fix.drive = 1;
        fix.line = lineNumber;
        fix.lonDeg = position.i32Longitude * kPositionScale;
        fix.latDeg = position.i32Latitude * kPositionScale;
        fix.timestampS = position.ui32TimeStamp / kMsPerS;
        std::optional<std::string> fault;
        if ((velocity.ui8ValidMask & vesktools::NMEAFileReader::kSpeedBit) != 0) {
            fault = takeSpeedValue(velocity.ai32Velocity[vesktools::NMEAFileReader::kSpeedIndex] * kSpeedScale, fix);
        }
        if ((velocity.ui8ValidMask & vesktools::NMEAFileReader::kHeadingBit) != 0) {
            takeHeadingValue(velocity.ai32Velocity[vesktools::NMEAFileReader::kHeadingIndex] * kHeadingScale, fix);
        }
        if (fix.lonDeg < -180 || fix.lonDeg > 180 || fix.latDeg < -90 || fix.latDeg > 90) {
            fault = "the position lies beyond the earth's coordinates";
        }
        if (fault) {
            trace.skipped.push_back(where(name, lineNumber) + *fault);
            continue;
        }
        addFix(trace, fix, where(name, lineNumber));
    }
    trace.ignored.assign(ignored.begin(), ignored.end());
    return trace;
}

Trace readTraceFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw TraceError(where(path, 1) + "cannot be opened");
    }
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            dropByteOrderMark(line);
            first = false;
        }
        if (!blank(line)) {
            break;
        }
    }
    const std::size_t start = line.find_first_not_of(" \t");
    in.clear();
    in.seekg(0);
    if (start != std::string::npos && line[start] == '<') {
        const vo::fs::Whole_file file = vo::fs::read_whole_file(path, kGpxFileLimit);
        if (!file.bytes) {
            throw TraceError(file.fault(path));
        }
        return readGpxTrace(*file.bytes, path);
    }
    if (start != std::string::npos && line[start] == '$') {
        return readNmeaTrace(in, path);
    }
    return readCsvTrace(in, path);
}

}  // namespace hybridmap::match
