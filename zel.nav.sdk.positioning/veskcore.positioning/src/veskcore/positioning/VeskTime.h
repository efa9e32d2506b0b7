// The framework's clocks: the 31-bit millisecond tick and its ages, wall-clock microseconds, sleeping.
#pragma once

#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

class VeskTime {
public:
    /// The message of setCurrentTimeMicroseconds, which this port does not offer.
    static constexpr const char* kSetTimeNotImplemented = "VeskTime::setCurrentTimeMicroseconds(Sint64 utcMicros)";
    /// Tick differences from here on mean that the time base stepped back; they count as 0.
    static constexpr Sint64 kSteppedBackDifference = Sint64{1} << 30;

    /// The common library's current time in milliseconds: 31 bits, it wraps to 0 after 2147483647.
    static Sint64 getTickCount();
    static Uint32 getTickCount32();
    /// Milliseconds from tick earlier to tick later, across a wrap of the tick; a difference of
    /// kSteppedBackDifference or more counts as 0.
    static Sint64 getTickDifference(Sint64 later, Sint64 earlier);
    /// Wall-clock microseconds since the epoch, with millisecond resolution.
    static Sint64 getCurrentTimeMicroseconds();
    static void sleep(Sint32 ms);
    /// Not available: raises NotImplementedException (kSetTimeNotImplemented).
    static void setCurrentTimeMicroseconds(Sint64 utcMicros);
    /// Minutes the local clock runs ahead of UTC; this port keeps every clock in UTC, so 0.
    static Sint32 getUtcOffsetMinutes();
};

}  // namespace veskcore
