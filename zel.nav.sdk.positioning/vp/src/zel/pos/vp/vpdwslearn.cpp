// The DPP learning of a wheel pair: medians, reference distances, skew and penalty.
#include "zel/pos/vp/vpdwslearn.h"
#include "zel/pos/vp/geometry/vpgeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Derives a distance per pulse for both wheels from the calibration window. vpDWSComputeDPP turns
// GNSS distance and heading change into a reference distance per wheel, divides it by the pulses,
// estimates a variance and feeds the learner's filters together with an unfiltered result.
// DWSResultRing keeps such results so that their median can be compared with a learned value.
constexpr double kMinSkew = 0.025;
constexpr double kAxleGainCap = 1.0;
constexpr double kDppGainCap = 0.07;

double median(std::vector<double> values)
{
    // The vector is a copy, so sorting leaves the caller's order alone. It must not be empty,
    // because an even count reads the element before the middle; both callers return early on an
    // empty window.
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double mean(const std::vector<double>& values)
{
    double dSum = 0.0;
    for (double d : values) {
        dSum += d;
    }
    return dSum / static_cast<double>(values.size());
}

/// Sets a result filter to a value of variance s².
void setResult(ScalarFilter& filter, double dValue, double s)
{
    filter.reset();
    filter.update(dValue, s);
}

/// The DPP filter takes a new value; a fresh filter starts from the record's learned DPP.
void learnDpp(ScalarFilter& filter, const VPSpeedFilterState_t& record, double dDpp, double v)
{
    if (filter.isInitialised()) {
        filter.updateCapped(dDpp, v, kDppGainCap);
        return;
    }
    // A fresh filter prefers the DPP the record has already learned, so the first measurement then
    // contributes only its variance. Without a learned DPP the measurement itself is the start.
    const bool bLearned = record.i16LearnCount != 0 && std::fabs(record.dDpp) > VP_DBL_EPSILON;
    filter.update(bLearned ? record.dDpp : dDpp, v);
}

}  // namespace

void DWSResultRing::clear()
{
    ui32Write = 0;
    ui32Read = 0;
    ui32Count = 0;
}

void DWSResultRing::append(const DWSCalResult& result)
{
    entries[ui32Write % DWS_RESULT_RING] = result;
    ui32Write = (ui32Write + 1) % DWS_RESULT_RING;
    // The count reaches 51 for a moment, then the oldest result is dropped and the count returns
    // to 50, while the write index runs on through all 300 slots.
    if (++ui32Count > DWS_RESULT_WINDOW) {
        ui32Read = (ui32Read + 1) % DWS_RESULT_RING;
        ui32Count = DWS_RESULT_WINDOW;
    }
}

double DWSResultRing::median(bool bLeft) const
{
    if (ui32Count == 0) {
        return 0.0;
    }
    std::vector<double> values;
    for (uint32_t i = 0; i < ui32Count; ++i) {
        const DWSCalResult& result = entries[(ui32Read + i) % DWS_RESULT_RING];
        values.push_back(bLeft ? result.left.getValue() : result.right.getValue());
    }
    // The global qualifier is needed because the member of the same name hides the free function
    // here.
    return ::median(values);
}

bool vpDWSComputeDPP(const DWSCalRing& ring, double dWheelTrack, const VPSpeedFilterState_t& leftRecord,
                     const VPSpeedFilterState_t& rightRecord, DWSLearner& learner, DWSCalResult& result, double c)
{
    const uint32_t n = ring.windowCount();
    if (n == 0) {
        return false;
    }
    std::vector<double> leftPulses;
    std::vector<double> rightPulses;
    double dLeftRef = 0.0;
    double dRightRef = 0.0;
    double dVarianceSum = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const DWSCalEntry& entry = ring.windowEntry(i);
        leftPulses.push_back(entry.i32LeftPulses);
        rightPulses.push_back(entry.i32RightPulses);
        // On a turn the wheels run unequal distances. With a track of 150 cm and a change of 0.1
        // rad, half the difference is 7.5 cm, so 1000 cm become 1007.5 left and 992.5 right.
        const double dHalfTurn = dWheelTrack * entry.dHeadingChange * 0.5;
        dLeftRef += entry.dGpsDistance + dHalfTurn;
        dRightRef += entry.dGpsDistance - dHalfTurn;
        dVarianceSum += entry.dHeadingVariance;
    }
    const double dLeftPulses = mean(leftPulses) * n;
    const double dRightPulses = mean(rightPulses) * n;
    // Rules out division by zero or by a negative pulse sum, and windows whose reference distance
    // is not forward.
    if (dLeftPulses < 1.0 || dRightPulses < 1.0 || !(dLeftRef > 0.0) || !(dRightRef > 0.0)) {
        return false;
    }
    const double tl = mean(leftPulses);
    const double tr = mean(rightPulses);
    double dl = median(leftPulses) - tl;
    double dr = median(rightPulses) - tr;
    // The skew counts only if both wheels show at least 2.5 percent. The divisor below then
    // becomes n times the median: pulses 100, 100, 100, 140 have mean 110 and median 100, so 440 -
    // 40 = 400.
    if (!(std::fabs(dl / tl) >= kMinSkew && std::fabs(dr / tr) >= kMinSkew)) {
        dl = 0.0;
        dr = 0.0;
    }
    const double dDppLeft = dLeftRef / (n * dl + dLeftPulses);
    const double dDppRight = dRightRef / (n * dr + dRightPulses);
    const double dMeanDpp = (dDppLeft + dDppRight) / 2.0;
    const double dDiff = dLeftRef - dRightRef;
    double v = 0.0;
    // Equal pulse sums would make the divisions of the other branch divide by zero, so the
    // variance comes from the reference difference expressed in pulses, and the axle filter is
    // left alone.
    if (dLeftPulses == dRightPulses) {
        v = (dDiff / dMeanDpp) * (dDiff / dMeanDpp) * dVarianceSum;
    } else {
        const double dPulseDiff = dLeftPulses - dRightPulses;
        const double a = (dDppLeft - dDppRight) / dPulseDiff;
        const double q = (dDiff / dPulseDiff) / dMeanDpp;
        v = q * q * dVarianceSum;
        if (std::isfinite(a) && std::isfinite(v)) {
            learner.axle.updateCapped(a, v, kAxleGainCap);
        }
    }
    // A mean DPP too far from the learned one is not refused but gets a much larger variance. With
    // c = 16, learned 2.0 and new 2.4, r is 20 and v grows 160000 times. The axle filter has
    // already taken the unscaled v.
    if (c > 0.0) {
        const double o = (learner.left.getValue() + learner.right.getValue()) / 2.0;
        if (std::fabs(o) > VP_DBL_EPSILON) {
            const double r = (dMeanDpp - o) * 100.0 / o;
            if (std::fabs(r) > c) {
                v *= r * r * r * r;
            }
        }
    }
    // Tested before either wheel's filter is touched, so left and right are updated together or
    // not at all.
    if (!std::isfinite(dDppLeft) || !std::isfinite(dDppRight) || !std::isfinite(v)) {
        return false;
    }
    setResult(result.left, dDppLeft, v);
    learnDpp(learner.left, leftRecord, dDppLeft, v);
    setResult(result.right, dDppRight, v);
    learnDpp(learner.right, rightRecord, dDppRight, v);
    return true;
}
