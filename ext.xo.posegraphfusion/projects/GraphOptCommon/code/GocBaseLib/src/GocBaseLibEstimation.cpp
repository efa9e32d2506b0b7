// Pose and velocity of the fusion library at a time of interest, from the optimised graph.
#include "GocBaseLib.h"

#include "EstimateOutput.h"
#include "GocBaseLibLog.h"

namespace goc::lib {

using namespace baselib_log;

// Reads the estimate from the graph as it stands, without updating or optimising it first;
// estimatePoseAndVelocityFor does both. Without a maintainer the short circuit gives false, and
// that is logged like a failed estimation.
bool BaseLib::estimatePoseAndVelocity(std::int64_t& timeOfInterest, goc::AbsPoseEstimate& pose,
                                      goc::VelocityEstimate& velocity)
{
    const std::uint64_t start = processorTime_us();
    if (timeOfInterest <= 0) {
        line(kEstimateInvalidTime) << kInvalidTimeText << timeOfInterest << kInvalidTimeEnd << std::endl;
        return false;
    }
    const bool estimated = maintainer && estimatePoseAndVelocityAt(timeOfInterest, *maintainer,
                                                                   params->extrapolateWithVelocity, velocity, pose);
    if (!estimated) {
        line(kEstimateFailed) << kEstimationFailedText << timeOfInterest << kEstimationFailedEnd << std::endl;
    }
    // The stored figure is the time spent here plus the last stored optimisation duration, so 300
    // us here after an optimisation of 1200 us is kept as 1500. A failed estimation stores it too;
    // an invalid time returns earlier and leaves the old value.
    statistics.setEstimationDuration(static_cast<std::int64_t>(processorTime_us() - start) +
                                     statistics.getOptimizationDuration());
    return estimated;
}

// Runs a whole cycle: update, optimise, estimate. A failed update or optimisation is only logged
// and the estimate is still tried on the graph as it is, so the result speaks for the estimation
// alone.
bool BaseLib::estimatePoseAndVelocityFor(std::int64_t& timeOfInterest, goc::AbsPoseEstimate& pose,
                                         goc::VelocityEstimate& velocity)
{
    if (timeOfInterest <= 0) {
        line(kEstimateForInvalidTime) << kInvalidTimeText << timeOfInterest << kInvalidTimeEnd << std::endl;
        return false;
    }
    const std::uint64_t start = processorTime_us();
    if (!updateGraph()) {
        line(kEstimateForNotBuilt) << kNotBuiltText << std::endl;
    }
    // Starting from zero makes the reported duration and errors 0 if optimizeGraph leaves them
    // unset.
    std::uint64_t optimizationStart = 0;
    std::uint64_t optimizationEnd = 0;
    double error2Before = 0.0;
    double error2After = 0.0;
    if (!optimizeGraph(optimizationStart, optimizationEnd, error2Before, error2After)) {
        line(kEstimateForNotOptimized) << kNotOptimizedText << std::endl;
    }
    const bool estimated = maintainer && estimatePoseAndVelocityAt(timeOfInterest, *maintainer,
                                                                   params->extrapolateWithVelocity, velocity, pose);
    if (!estimated) {
        line(kEstimateForFailed) << kEstimationFailedText << timeOfInterest << kEstimationFailedEnd << std::endl;
    }
    // The clock is read before updateVertexLimit runs, so the cost of that call is not counted.
    updateStatistics(optimizationEnd - optimizationStart, processorTime_us() - start, error2Before, error2After);
    updateVertexLimit();
    return estimated;
}

}  // namespace goc::lib
