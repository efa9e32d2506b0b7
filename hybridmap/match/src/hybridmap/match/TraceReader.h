// The readers of the matching tool's traces: `;`-separated text with a header line, columns found
// by name; NMEA files through the framework's NMEA reader; GPX tracks. Each skips the rows it
// cannot take and lists them with file and line.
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
/// The UTF-8 byte order mark some editors put at the start of a file.
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

/// A trace that cannot be read at all: its text names the file and the line.
class TraceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Reads a text trace; `name` leads every message. A row that cannot be read, or that is stamped
/// at or before the fix before it in its drive, is skipped and listed in `Trace::skipped`; throws
/// `TraceError` for a missing header or a header without one of the columns id, lon, lat,
/// timestamp. A byte order mark before the header is passed over.
Trace readCsvTrace(std::istream& in, const std::string& name);

/// Reads the RMC sentences of an NMEA stream as one drive (id 1). Sentences of the talkers GP, GN,
/// GL, GA and GB are read by the framework's reader under the GP talker it knows; a sentence it
/// refuses is skipped and listed, other sentences are counted in `Trace::ignored` by reason.
Trace readNmeaTrace(std::istream& in, const std::string& name);

/// The largest GPX file that is read (whole, for its XML): a drive's track of a fix a second takes
/// about half a megabyte an hour.
inline constexpr std::size_t kGpxFileLimit = 64u * 1024u * 1024u;

/// An NMEA file when its first line that is not blank starts with '$', a GPX file when it starts
/// with '<', else a text trace. Throws `TraceError` when the file cannot be opened, or is a GPX
/// file larger than kGpxFileLimit.
Trace readTraceFile(const std::string& path);

}  // namespace hybridmap::match
