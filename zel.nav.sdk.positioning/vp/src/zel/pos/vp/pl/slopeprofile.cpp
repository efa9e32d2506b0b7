// The measured profile and the map height paths of the slope evaluator.
#include "zel/pos/vp/pl/slopeprofile.h"

#include <algorithm>
#include <cmath>

namespace {

// The band keeps small height changes from opening a run; runSlope falls back on the measured
// slope while the run sums are 0.
constexpr double kRunBand = 90.0;  // cm: a run opens once the cumulative height leaves it

// Stores a sample at a ring index: over the sample there, which moves the reference to the
// oldest one left, or appended at the end; false beyond it.
template <class Sample>
bool storeInRing(std::vector<Sample>& samples, const Sample& sample, int32_t i32Index, double& reference)
{
    const auto n = static_cast<int32_t>(samples.size());
    if (i32Index < n) {
        // Read before the write, since in a ring of one sample index + 1 wraps to the slot about
        // to be overwritten. In a full ring of 30, writing index 29 makes the sample at 0 the
        // oldest.
        reference = samples[static_cast<size_t>((i32Index + 1) % n)].cumulativeHeight;
        samples[static_cast<size_t>(i32Index)] = sample;
        return true;
    }
    if (i32Index == n) {
        samples.push_back(sample);
        return true;
    }
    return false;
}

}  // namespace

void SlopeProfile::addCycle(size_t roadCandidates, const HeightSensorRecord& record, double dStepDistance)
{
    if (roadCandidates < 2) {
        clear();
        return;
    }
    const HeightSensorRecord r = vpHeightSensorRecordChecked(record);
    SlopeProfileSample sample;
    sample.valid = r.valid != 0;
    sample.heightChange = r.heightChange;
    sample.slopeAngle = r.slopeAngle;
    sample.stepDistance = vpHeightStepDistanceChecked(dStepDistance);
    added = false;
    // The cursor moves only for a stored sample. After position 29 it wraps to 0, while the count
    // stays at 30.
    if (addSample(sample, position)) {
        count = std::min(count + 1, VP_SLOPE_RING_SIZE);
        position = (position + 1) % VP_SLOPE_RING_SIZE;
    }
}

bool SlopeProfile::addSample(SlopeProfileSample sample, int32_t i32Index)
{
    const auto n = static_cast<int32_t>(samples.size());
    // The first sample is the zero point, so its own height change is not counted. This also
    // resets the sums that clear() leaves standing.
    if (n == 0) {
        cumulativeHeight = 0.0;
        runDistance = 0.0;
        runHeight = 0.0;
    } else if (sample.valid) {
        cumulativeHeight += sample.heightChange;
        // A run starts with the cycle that leaves the band and stays open when the height comes
        // back. Changes of 50, 30 and 20 cm reach 100, and the run height begins at 20, not 100.
        const bool bRunOpen = std::fabs(runHeight) > VP_HEIGHT_EVAL_EPSILON &&
                              std::fabs(runDistance) > VP_HEIGHT_EVAL_EPSILON;
        if (std::fabs(cumulativeHeight) > kRunBand || bRunOpen) {
            runDistance += sample.stepDistance;
            runHeight += sample.heightChange;
        }
    }
    added = true;
    sample.cumulativeHeight = cumulativeHeight;
    return storeInRing(samples, sample, i32Index, reference);
}

void SlopeProfile::restart()
{
    added = false;
    const int32_t i32Latest = position == 0 ? count - 1 : position - 1;
    if (i32Latest < 0 || i32Latest >= static_cast<int32_t>(samples.size())) {
        samples.clear();
    } else {
        SlopeProfileSample kept = samples[static_cast<size_t>(i32Latest)];
        // The kept sample becomes the new zero point; with position and count at 1 the next sample
        // is appended behind it.
        kept.cumulativeHeight = 0.0;
        samples.assign(1, kept);
    }
    reference = 0.0;
    cumulativeHeight = 0.0;
    runDistance = 0.0;
    runHeight = 0.0;
    position = 1;
    count = 1;
}

void SlopeProfile::clear()
{
    samples.clear();
    reference = 0.0;
    added = false;
    position = 0;
    count = 0;
}

bool SlopePath::addSample(SlopePathSample sample, int32_t i32Index)
{
    const auto n = static_cast<int32_t>(samples.size());
    if (n == 0) {
        cumulativeHeight = 0.0;
    } else {
        // At index 0, or when appending, the sample before is the last one in the vector.
        const bool bWrapped = i32Index == 0 || i32Index >= n;
        const SlopePathSample& previous = samples[static_cast<size_t>(bWrapped ? n - 1 : i32Index - 1)];
        // Map heights begin anew on each link. Going from 120 to 150 cm on one link adds 30;
        // arriving on another link at 40 cm adds the full 40.
        if (previous.candidate.segmentID == sample.candidate.segmentID) {
            cumulativeHeight += sample.mapHeight - previous.mapHeight;
        } else {
            cumulativeHeight += sample.mapHeight;
        }
    }
    updated = true;
    sample.cumulativeHeight = cumulativeHeight;
    return storeInRing(samples, sample, i32Index, reference);
}
