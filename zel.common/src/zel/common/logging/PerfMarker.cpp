/*
 * Writes a clock reading to a stream as a hexadecimal marker, for example 255 as "[PERF:0xff] ".
 */
#include "zel/common/logging/PerfMarker.h"

#include "zel/common/system/Clock.h"

#include <cstdio>
#include <ostream>

namespace zel::common::logging {

namespace {
const char* const kPerfMarkerFormat = "[PERF:0x%lx] ";
}  // namespace

std::ostream& writePerfMarker(std::ostream& out, std::int64_t nanoseconds)
{
    // A 64-bit value has at most 16 hex digits, so 8 + 16 + 2 characters and the terminator take
    // 27 bytes.
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, kPerfMarkerFormat, static_cast<unsigned long>(nanoseconds));
    if (n > 0) {
        out.write(buffer, n < static_cast<int>(sizeof buffer) ? n : static_cast<int>(sizeof buffer) - 1);
    }
    return out;
}

std::ostream& perfMarker(std::ostream& out)
{
    return writePerfMarker(out, system::getPerfCounterNs());
}

}  // namespace zel::common::logging
