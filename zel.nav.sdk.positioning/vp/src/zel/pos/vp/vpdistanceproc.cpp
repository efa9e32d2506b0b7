// BaseDistanceSensorProcessor and CenterDistanceSensorProcessor: pulses to distances and speed.
#include "zel/pos/vp/vpdistanceproc.h"

#include <algorithm>
#include <cmath>

#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpspeedp.h"

// Turns wheel pulses into signed distances and these into a speed per cycle. processMessage passes
// pulse messages to applySpeedPulse, which scales them by the learned distance per pulse and books
// them with addDistance. beginCycle zeroes the cycle distance, and computeSpeed has to run before
// endCycle, which moves the start time up to the last distance. A variance of -1 means that the
// value is not known yet.
void BaseDistanceSensorProcessor::getDistanceRecord(VPDistanceRecord_t& record) const
{
    record.i32Time = static_cast<int32_t>(ui32LastDistanceTime);
    record.dLastDistance = dLastDistance;
    record.dCycleDistance = dCycleDistance;
    record.dCycleDistance2 = dCycleDistance;
    record.dTotalDistance = dTotalDistance;
    record.i32DistanceCount = i32DistanceCount;
    record.dDistanceVariance = dDistanceVariance;
}

int BaseDistanceSensorProcessor::learnDistancePerPulse(VPSpeedFilterState_t& state, double dDistance,
                                                       int32_t i32Pulses)
{
    return vpSpeedFilterUpdateDpp(&state, dDistance, i32Pulses, vpSpeedLearnWindows());
}

void BaseDistanceSensorProcessor::computeSpeed()
{
    // A start time of 0 means that no cycle has ended with a distance yet; the speed then stays as
    // it is.
    if (ui32CycleStartTime == 0) {
        return;
    }
    // The unsigned difference read as signed survives a wrap of the clock: from 4294967290 to 10
    // gives 16 ms.
    const int32_t i32Delta = static_cast<int32_t>(ui32LastDistanceTime - ui32CycleStartTime);
    if (i32Delta <= 0) {
        i32Speed = 0;
        dSpeedVariance = -1.0;
        return;
    }
    const double dSeconds = i32Delta * 0.001;
    // A cycle distance of 500 in 250 ms gives 500 / 0.25 = 2000 per second. The variance scales
    // with the square of the time, so 4 becomes 4 / 0.0625 = 64.
    i32Speed = static_cast<int32_t>(std::lround(dCycleDistance / dSeconds));
    dSpeedVariance = dDistanceVariance == -1.0 ? -1.0 : dDistanceVariance / (dSeconds * dSeconds);
}

void BaseDistanceSensorProcessor::reset()
{
    i32Speed = 0;
    dSpeedVariance = -1.0;
    ui32CycleStartTime = 0;
    ui32LastDistanceTime = 0;
    dCycleDistance = 0.0;
    dLastDistance = 0.0;
    dDistanceVariance = -1.0;
    ui8NewDistance = 0;
    ui8Moving = 0;
    clear();
}

void BaseDistanceSensorProcessor::addDistance(uint32_t ui32Time, double dDistance, double dVariance)
{
    ui32LastDistanceTime = ui32Time;
    ++i32DistanceCount;
    dCycleDistance += dDistance;
    dTotalDistance += dDistance;
    dLastDistance = dDistance;
    ui8NewDistance = 1;
    // The variance of the newest distance replaces the former one; it is not summed like the
    // distances.
    dDistanceVariance = dVariance;
}

CenterDistanceSensorProcessor::CenterDistanceSensorProcessor()
{
    // Has to precede the filter set-up, because the reset reaches clear(), which writes into the
    // filter.
    BaseDistanceSensorProcessor::reset();
    vpFilterStateInit(&speedFilter);
    vpSpeedFilterInit(&speedFilter);
}

int CenterDistanceSensorProcessor::processMessage(const ISensorMessage& msg)
{
    if (const auto* pPulses = dynamic_cast<const SpeedPulseMsg*>(&msg)) {
        return applySpeedPulse(speedFilter, pPulses->m_msg, isReversing());
    }
    if (const auto* pReverse = dynamic_cast<const ReverseMsg*>(&msg)) {
        // A reverse message with a bad status leaves the last known gear in place but still counts
        // as handled.
        if (pReverse->m_msg.ui32Status == 0) {
            ui8ReverseGear = pReverse->m_msg.ui8Reverse != 0 ? 1 : 0;
        }
        return 1;
    }
    return 0;
}

int CenterDistanceSensorProcessor::beginCycle()
{
    dCycleDistance = 0.0;
    return 1;
}

int CenterDistanceSensorProcessor::endCycle()
{
    ui32CycleStartTime = ui32LastDistanceTime;
    return 1;
}

void CenterDistanceSensorProcessor::clear()
{
    dTotalDistance = 0.0;
    i32DistanceCount = 0;
    ui8WheelBackwards = 0;
    ui8ReverseGear = 0;
    // Only the counters restart; the learned distance per pulse survives clear(), while reset()
    // initialises the filter anew.
    speedFilter.i32PulsesSinceLearn = 0;
    speedFilter.i32MsgCount = 0;
}

int CenterDistanceSensorProcessor::learnFromDistance(double dDistance)
{
    // Learning needs forward travel and at least some pulses since the last learning.
    if (!isReversing() && speedFilter.i32PulsesSinceLearn != 0) {
        vpSpeedFilterUpdate(&speedFilter, dDistance);
    }
    return 0;
}

void CenterDistanceSensorProcessor::reset()
{
    BaseDistanceSensorProcessor::reset();
    vpSpeedFilterInit(&speedFilter);
}

int CenterDistanceSensorProcessor::applySpeedPulse(VPSpeedFilterState_t& state, const SpeedPulseMsg_t& msg,
                                                   bool bReversing)
{
    // An invalid message carries no pulses worth booking nor a distance.
    if (msg.ui32Status != 0) {
        return 1;
    }
    state.ui32PrevTime = state.ui32NewestTime;
    ++state.i32MsgCount;
    state.ui8NewPulses = 1;
    state.ui32NewestTime = msg.ui32TimeStamp;
    state.i32LastPulses = msg.i32Pulses;
    state.i32PulseSum += msg.i32Pulses;
    state.i32PulsesSinceLearn += msg.i32Pulses;
    setMoving(msg.i32Pulses != 0);
    // The pulses are already booked above, so learning can begin while the scale is unknown; only
    // the distance is left out.
    if (state.dDppVariance == -1.0) {
        return 1;
    }
    // 20 pulses at 0.05 each give 1.0, or -1.0 in reverse. The pulse sums above stay without this
    // sign.
    const double dDistance = msg.i32Pulses * state.dDpp * (bReversing ? -1.0 : 1.0);
    const double dPulses = state.i32LastPulses;
    // With 10 pulses and a scale variance of 0.0004 the result is 0.04. The lower bound keeps a
    // standstill with 0 pulses from claiming a variance of 0.
    addDistance(msg.ui32TimeStamp, dDistance,
                std::max(dPulses * dPulses * state.dDppVariance, state.dDppVariance));
    return 1;
}
