// Stream manipulator that puts the raw monotonic clock in front of a timing trace.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace zel::common::logging {

/// Writes "[PERF:0x<ns in hex>] " with the raw monotonic clock (0 when it cannot be read).
std::ostream& perfMarker(std::ostream& out);

/// The marker text for a clock reading, without the clock.
std::ostream& writePerfMarker(std::ostream& out, std::int64_t nanoseconds);

}  // namespace zel::common::logging
