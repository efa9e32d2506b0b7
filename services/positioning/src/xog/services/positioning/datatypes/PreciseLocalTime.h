// The time stamp members of the Positioning records: a time in microseconds split into whole
// seconds and the nanoseconds of the rest, both kept to 32 bits.
#pragma once

#include "xog/services/common/values/PreciseLocalTime.h"

#include <cstdint>

namespace xog::services::positioning::datatypes {

/// A signed time (a pose-graph record's stamp, the clock): the division truncates toward zero.
template <typename Record>
void setPreciseLocalTime(Record& record, std::int64_t timeUs)
{
    const std::int64_t seconds = timeUs / 1000000;
    record.preciseLocalTimeSeconds = static_cast<std::uint32_t>(seconds);
    record.preciseLocalTimeNanoseconds = static_cast<std::uint32_t>((timeUs - seconds * 1000000) * 1000);
}

/// An unsigned time (an expanded 31-bit millisecond stamp).
template <typename Record>
void setPreciseLocalTimeUnsigned(Record& record, std::uint64_t timeUs)
{
    const std::uint64_t seconds = timeUs / 1000000u;
    record.preciseLocalTimeSeconds = static_cast<std::uint32_t>(seconds);
    record.preciseLocalTimeNanoseconds = static_cast<std::uint32_t>((timeUs - seconds * 1000000u) * 1000u);
}

/// The time of a record with both members, in microseconds.
using common::preciseLocalTimeUs;

}  // namespace xog::services::positioning::datatypes
