// The GPX reader over arbitrary bytes: a trace of fixes in range, or a refusal.
#include "hybridmap/match/GpxTrace.h"
#include "hybridmap/match/TraceReader.h"

#include "CheckedFixes.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        hybridmap::match::checkFixes(
            hybridmap::match::readGpxTrace(std::string(reinterpret_cast<const char*>(data), size), "fuzz"));
    } catch (const hybridmap::match::TraceError&) {
    }
    return 0;
}
