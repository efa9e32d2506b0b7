/*
 * Stores the ticks of start and stop and derives durations from them on demand through VeskTime's
 * difference. Elapsed times read the clock anew, so they keep growing after a stop; stopped times
 * use the stored tick and need a start followed by a stop.
 */
#include "veskcore/positioning/VeskStopWatch.h"

#include "veskcore/positioning/VeskTime.h"

namespace veskcore {

namespace {
constexpr Sint64 kMillisecondsPerSecond = 1000;
}  // namespace

void VeskStopWatch::start()
{
    m_running = true;
    m_startTime = VeskTime::getTickCount();
}

void VeskStopWatch::stop()
{
    m_running = false;
    m_stopTime = VeskTime::getTickCount();
}

Sint64 VeskStopWatch::getElapsedMilliseconds() const
{
    return VeskTime::getTickDifference(VeskTime::getTickCount(), m_startTime);
}

Sint64 VeskStopWatch::getElapsedSeconds() const
{
    // Integer division drops the remainder: 1999 ms gives 1 second.
    return getElapsedMilliseconds() / kMillisecondsPerSecond;
}

Sint64 VeskStopWatch::getStoppedMilliseconds() const
{
    return VeskTime::getTickDifference(m_stopTime, m_startTime);
}

Sint64 VeskStopWatch::getStoppedSeconds() const
{
    return getStoppedMilliseconds() / kMillisecondsPerSecond;
}

bool VeskStopWatch::isRunning() const
{
    return m_running;
}

}  // namespace veskcore
