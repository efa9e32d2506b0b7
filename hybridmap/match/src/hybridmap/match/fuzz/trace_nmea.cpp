// The NMEA reader over arbitrary bytes: sentences of every talker through the framework's reader,
// fixes in range.
#include "hybridmap/match/TraceReader.h"

#include "CheckedFixes.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    hybridmap::match::checkFixes(hybridmap::match::readNmeaTrace(in, "fuzz"));
    return 0;
}
