// The text trace reader over arbitrary bytes: every row is a fix or a skipped row, nothing else.
#include "hybridmap/match/TraceReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const hybridmap::match::Trace trace = hybridmap::match::readCsvTrace(in, "fuzz");
        for (const auto& fix : trace.fixes) {
            if (!(fix.lonDeg >= -180 && fix.lonDeg <= 180 && fix.latDeg >= -90 && fix.latDeg <= 90 &&
                  fix.speedMps >= 0 && fix.headingDeg >= 0 && fix.headingDeg < 360)) {
                std::abort();
            }
        }
    } catch (const hybridmap::match::TraceError&) {
    }
    return 0;
}
