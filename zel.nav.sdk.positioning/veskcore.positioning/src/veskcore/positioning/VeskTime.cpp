/*
 * Offers ticks, wall-clock time and sleeping on top of the common library and the thread port,
 * with tick ages that survive a wrap.
 */
#include "veskcore/positioning/VeskTime.h"

#include "zel/common/errors/NotImplementedException.h"
#include "zel/common/system/Clock.h"
#include "zel/common/system/TickTime.h"

#include "veskcore/positioning/ThreadPort.h"

namespace veskcore {

Sint64 VeskTime::getTickCount()
{
    return static_cast<Sint64>(getTickCount32());
}

Uint32 VeskTime::getTickCount32()
{
    return zel::common::system::getCurrentTimeMs();
}

Sint64 VeskTime::getTickDifference(Sint64 later, Sint64 earlier)
{
    const Sint64 difference = static_cast<Sint64>(
        zel::common::system::tickDifferenceMs(static_cast<Uint32>(later), static_cast<Uint32>(earlier)));
    // From tick 2147483640 to tick 5 is 13 ms across the wrap. From 10 back to 9 comes out as a
    // huge difference, at or above the limit, and so gives 0.
    return difference >= kSteppedBackDifference ? 0 : difference;
}

Sint64 VeskTime::getCurrentTimeMicroseconds()
{
    zel::common::system::TimeValue now;
    zel::common::system::getSystemTimeValue(now);
    // Whole milliseconds are scaled up, so the last three digits are 0.
    return now.toMilliseconds() * 1000;
}

void VeskTime::sleep(Sint32 ms)
{
    ThreadPort::sleep(ms, nullptr);
}

void VeskTime::setCurrentTimeMicroseconds(Sint64 /*utcMicros*/)
{
    throw zel::common::errors::NotImplementedException(kSetTimeNotImplemented);
}

Sint32 VeskTime::getUtcOffsetMinutes()
{
    return 0;
}

}  // namespace veskcore
