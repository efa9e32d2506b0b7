// The text trace reader over arbitrary bytes: every row is a fix or a skipped row, nothing else.
#include "hybridmap/match/TraceReader.h"

#include "CheckedFixes.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        hybridmap::match::checkFixes(hybridmap::match::readCsvTrace(in, "fuzz"));
    } catch (const hybridmap::match::TraceError&) {
    }
    return 0;
}
