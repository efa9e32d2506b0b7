// The time of a record with the members `preciseLocalTimeSeconds` and `preciseLocalTimeNanoseconds`
// (the GNSS positions and the Positioning records), in microseconds.
#pragma once

#include <cstdint>

namespace xog::services::common {

/// Whole seconds times 10^6 plus the nanoseconds' whole microseconds (none without them); the
/// seconds present.
template <typename Record>
std::int64_t preciseLocalTimeUs(const Record& record)
{
    return static_cast<std::int64_t>(record.preciseLocalTimeSeconds.value()) * 1000000 +
           static_cast<std::int64_t>(record.preciseLocalTimeNanoseconds.value_or(0u) / 1000u);
}

}  // namespace xog::services::common
