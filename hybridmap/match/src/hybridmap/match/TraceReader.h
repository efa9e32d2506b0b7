// The readers of the matching tool's traces: `;`-separated text with a header line, columns found
// by name, and NMEA files through the framework's NMEA file reader.
#pragma once

#include "hybridmap/match/Trace.h"

#include <istream>
#include <stdexcept>
#include <string>

namespace hybridmap::match {

/// The columns of a trace, by name.
constexpr const char* kDriveColumn = "id";
constexpr const char* kLonColumn = "lon";
constexpr const char* kLatColumn = "lat";
constexpr const char* kTimestampColumn = "timestamp";
constexpr const char* kSpeedColumn = "speed";
constexpr const char* kHeadingColumn = "heading";
constexpr char kSeparator = ';';

/// A trace that cannot be read at all: its text names the file and the line.
class TraceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Reads a text trace; `name` leads every message. A row that cannot be read is skipped and listed
/// in `Trace::skipped`; throws `TraceError` for a missing header or a header without one of the
/// columns id, lon, lat, timestamp.
Trace readCsvTrace(std::istream& in, const std::string& name);

/// Reads the "$GPRMC" sentences of an NMEA file as one drive (id 1); a sentence the reader refuses
/// is skipped and listed. Throws `TraceError` when the file cannot be opened.
Trace readNmeaTrace(const std::string& path);

/// An NMEA file when its first line that is not blank starts with '$', else a text trace. Throws
/// `TraceError` when the file cannot be opened.
Trace readTraceFile(const std::string& path);

}  // namespace hybridmap::match
