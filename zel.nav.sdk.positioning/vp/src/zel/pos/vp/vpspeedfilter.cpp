// The speed-filter state: DPP learning, the learn windows and the change check.
#include "zel/pos/vp/vpspeedfilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Learns the distance per pulse (DPP) as a running mean with a variance, all held in a state
// struct that the caller owns. There are two learning paths: vpSpeedFilterUpdate uses the built-in
// windows and the pulses counted in the state, while vpSpeedFilterUpdateDpp takes pulses and
// windows from the caller and adds the change check and the slot means. Both first advance the
// learn step, whose count is the divisor of the mean. The state must go through vpSpeedFilterInit
// before learning, since a variance of -1 marks that nothing has been learned.
constexpr VPLearnWindows_t kLearnWindows = {{10, 50, 100, 200, 500}};
constexpr double kMaxSample = 120.0;             ///< cm per pulse
constexpr double kSampleStdFactor = 0.05;        ///< sample std as part of the sample
constexpr double kMinStdFactor = 0.02;           ///< variance floor as part of the DPP
constexpr double kChangeIgnore = 0.08;           ///< relative distance of a sample to the DPP
constexpr int16_t kChangeSamples = 100;
constexpr int32_t kSlotSamples = 10;

/// Rows of the change check, largest first: from a relative deviation f on (above it when not
/// inclusive), the DPP moves by the gain times the error (1 = takes the mean) and a learn level at
/// or above the row's level restarts at it.
struct ChangeRow {
    double dFrom;
    bool bInclusive;
    double dGain;
    int16_t i16Level;
};
// The order matters, because the check stops at the first row that fits. The last row leaves the
// DPP alone and only shortens the learn window.
constexpr ChangeRow kChangeRows[] = {
    {0.05, true, 1.0, 1},
    {0.02, true, 0.5, 1},
    {0.01, true, 0.25, 1},
    {0.005, false, 0.0, 2},
};

double square(double d)
{
    return d * d;
}

/// The filtered variance after a sample variance m.
double blendVariance(double dVariance, double dSampleVariance)
{
    // Equals the product of the variances over their sum, so for positive inputs the result is
    // below both: 4 and 4 give 2, then 2 and 4 give 1.33.
    return dVariance - dVariance * dVariance / (dVariance + dSampleVariance);
}

}  // namespace

const VPLearnWindows_t& vpSpeedLearnWindows()
{
    return kLearnWindows;
}

// Leaves the variance at 0, which the learning code reads as a real variance and not as the -1
// mark.
void vpFilterStateInit(VPSpeedFilterState_t* pState)
{
    std::memset(pState, 0, sizeof *pState);
}

void vpSpeedFilterTakeLearned(VPSpeedFilterState_t* pTarget, const VPSpeedFilterState_t* pSource)
{
    // Saved before the whole-struct copy so that the target's own pulse bookkeeping can be put
    // back. A field not restored below counts as learned and comes from the source.
    const VPSpeedFilterState_t pulses = *pTarget;
    *pTarget = *pSource;
    pTarget->ui32NewestTime = pulses.ui32NewestTime;
    pTarget->ui32PrevTime = pulses.ui32PrevTime;
    pTarget->ui32Reserved = pulses.ui32Reserved;
    pTarget->i32LastPulses = pulses.i32LastPulses;
    pTarget->i32PulseSum = pulses.i32PulseSum;
    pTarget->i32PulsesSinceLearn = pulses.i32PulsesSinceLearn;
    pTarget->i32MsgCount = pulses.i32MsgCount;
    pTarget->ui8NewPulses = pulses.ui8NewPulses;
}

void vpSpeedFilterInit(VPSpeedFilterState_t* pState)
{
    const uint32_t ui32Reserved = pState->ui32Reserved;
    vpFilterStateInit(pState);
    pState->ui32Reserved = ui32Reserved;
    pState->dDppVariance = -1.0;
}

// The count is not reset when the level rises: with the built-in windows the 11th sample moves
// level 0 to 1 and the count goes on from 11. At the last level it is held at the window size, so
// each new sample then keeps a weight of 1/500.
void vpSpeedFilterAdvanceLearnStep(VPSpeedFilterState_t* pState, const VPLearnWindows_t& windows)
{
    ++pState->i16LearnCount;
    const int16_t i16Level = pState->i16LearnLevel;
    const int16_t i16Size =
        (i16Level >= 0 && i16Level < VP_SPEED_LEARN_LEVELS) ? windows.ai16Size[i16Level] : int16_t{0};
    if (pState->i16LearnCount > i16Size) {
        if (i16Level == VP_SPEED_LEARN_LEVELS - 1) {
            pState->i16LearnCount = windows.ai16Size[VP_SPEED_LEARN_LEVELS - 1];
        } else {
            ++pState->i16LearnLevel;
        }
    }
}

void vpSpeedFilterUpdate(VPSpeedFilterState_t* pState, double dDistance)
{
    const int32_t i32Pulses = pState->i32PulsesSinceLearn;
    if (i32Pulses == 0) {
        return;
    }
    // The pulse count is read but not cleared here, so resetting it is left to the caller.
    const double dSample = dDistance / i32Pulses;
    if (!std::isfinite(dSample) || dSample > kMaxSample) {
        return;
    }
    double dSampleVariance = square(kSampleStdFactor * dSample);
    vpSpeedFilterAdvanceLearnStep(pState, kLearnWindows);
    if (pState->dDppVariance == -1.0) {
        pState->dDpp = dSample;
    } else {
        const int16_t n = pState->i16LearnCount;
        // Running mean with weight 1/n for the new sample: DPP 40, n 5 and sample 45 give (4 * 40
        // + 45) / 5 = 41.
        pState->dDpp = ((n - 1) * pState->dDpp + dSample) / n;
        dSampleVariance = blendVariance(pState->dDppVariance, dSampleVariance);
    }
    // The floor keeps the filter open to new samples. With a steady sample of 40 the variance runs
    // 4, 2, 1.33 and so on, until it stops at (0.02 * 40)^2 = 0.64.
    pState->dDppVariance = std::max(square(kMinStdFactor * pState->dDpp), dSampleVariance);
}

double vpSpeedFilterPredictVariance(const VPSpeedFilterState_t* pState, double dSample)
{
    // Written as a negation so that NaN is refused too; 0 tells the caller there is no prediction.
    // The state is not changed.
    if (!(dSample > 0.0) || dSample > kMaxSample) {
        return 0.0;
    }
    double dVariance = square(kSampleStdFactor * dSample);
    if (pState->dDppVariance != -1.0) {
        dVariance = blendVariance(pState->dDppVariance, dVariance);
    }
    return std::max(square(kMinStdFactor * pState->dDpp), dVariance);
}

void vpSpeedFilterCheckChange(VPSpeedFilterState_t* pState, const VPLearnWindows_t& windows, double dSample)
{
    const double dRel = std::fabs(dSample - pState->dDpp) / pState->dDpp;
    // Samples 8 % or more away from the DPP are left out of the mean as outliers, and the negated
    // test also drops NaN.
    if (!(dRel < kChangeIgnore)) {
        return;
    }
    ++pState->i16ChangeCount;
    pState->dChangeAcc += (dSample - pState->dChangeAcc) / pState->i16ChangeCount;
    if (pState->i16ChangeCount < kChangeSamples) {
        return;
    }
    const double dError = pState->dChangeAcc - pState->dDpp;
    const double dRelError = std::fabs(dError / pState->dDpp);
    for (const ChangeRow& row : kChangeRows) {
        if (row.bInclusive ? dRelError < row.dFrom : dRelError <= row.dFrom) {
            continue;
        }
        // Example: DPP 40 and a mean of 41.2 deviate by 0.03, so the second row applies and the
        // DPP becomes 40 + 0.5 * 1.2 = 40.6. A learn level of 4 then falls back to 1 with that
        // window's size as count, so following samples weigh more.
        pState->dDpp = row.dGain == 1.0 ? pState->dChangeAcc : pState->dDpp + row.dGain * dError;
        if (pState->i16LearnLevel >= row.i16Level) {
            pState->i16LearnLevel = row.i16Level;
            pState->i16LearnCount = windows.ai16Size[row.i16Level];
        }
        break;
    }
    pState->dChangeAcc = 0.0;
    pState->i16ChangeCount = 0;
    // Stored even when no row applied; it widens the variance floor in vpSpeedFilterUpdateDpp
    // until the next full check replaces it.
    pState->dRelChange = dRelError;
}

bool vpSpeedFilterAccepts(double dDistance, int32_t i32Pulses)
{
    return i32Pulses != 0 && std::isfinite(dDistance / i32Pulses) && dDistance / i32Pulses < kMaxSample;
}

int vpSpeedFilterUpdateDpp(VPSpeedFilterState_t* pState, double dDistance, int32_t i32Pulses,
                           const VPLearnWindows_t& windows)
{
    if (!vpSpeedFilterAccepts(dDistance, i32Pulses)) {
        return 0;
    }
    const double dSample = dDistance / i32Pulses;
    vpSpeedFilterAdvanceLearnStep(pState, windows);
    const int16_t n = pState->i16LearnCount;
    // The first sample needs no special case: after init n is 1, so the old DPP has weight 0.
    pState->dDpp = ((n - 1) * pState->dDpp + dSample) / n;
    vpSpeedFilterCheckChange(pState, windows, dSample);

    const double dSampleVariance = square(kSampleStdFactor * pState->dDpp);
    if (pState->dDppVariance == -1.0) {
        pState->dDppVariance = std::max(dSampleVariance, square(kMinStdFactor * pState->dDpp));
    } else {
        const double dFiltered = blendVariance(pState->dDppVariance, dSampleVariance);
        // After a deviation of 0.03 with DPP 40.6 the floor is (0.05 * 40.6)^2, about 4.12, so the
        // uncertainty rises again once a change is found.
        pState->dDppVariance = std::max(square((pState->dRelChange + kMinStdFactor) * pState->dDpp), dFiltered);
    }

    int32_t& i32Slot = pState->i32SlotIndex;
    if (i32Slot < 0 || i32Slot >= VP_SPEED_FILTER_SLOTS) {
        i32Slot = 0;
    }
    ++pState->ai32SlotCount[i32Slot];
    pState->adSlotMean[i32Slot] += (dSample - pState->adSlotMean[i32Slot]) / pState->ai32SlotCount[i32Slot];
    // The 10th sample completes the slot; the index moves on, wrapping after the last slot, and 1
    // reports this to the caller.
    if (pState->ai32SlotCount[i32Slot] >= kSlotSamples) {
        i32Slot = (i32Slot + 1) % VP_SPEED_FILTER_SLOTS;
        return 1;
    }
    return 0;
}
