/*
 * Turns the last cycle's duration and vertex count into the next vertex limit, by a control loop
 * step held between a lower bound and the caller's maximum.
 */
#include "TimingController.h"

#include <algorithm>
#include <limits>

namespace goc::lib {

std::int64_t TimingController::computeVertexLimit(std::int32_t n, double measured, double target) const
{
    // In 32-bit arithmetic, saturated instead of wrapping.
    const std::int64_t sum = static_cast<std::int64_t>(n) + controlLoop->step(n, measured, target);
    const auto limit = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    // A count of 100 with a step of -95 gives 5, which is raised to 10.
    return std::max(limit, kMinimumVertexLimit);
}

std::uint64_t adaptVertexLimit(const TimingController& controller, const LibInfo& info,
                               std::uint64_t maxNumOptimizableVertices, double target_ms)
{
    const double measured_ms = static_cast<double>(info.getEstimationDuration()) / 1000.0;
    const std::uint64_t count = info.getOptimizableVerticesCount();
    const std::uint64_t limit = info.getMaxNumOptimizableVertices();
    std::uint64_t result = limit;
    if (!(count < limit && target_ms > measured_ms)) {
        // The loop starts from the vertices really in use: with 80 of 100 and a cycle that is too
        // slow, it steps from 80.
        const std::uint64_t n = std::min(count, limit);
        const auto n32 = static_cast<std::int32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int32_t>::max()));
        result = static_cast<std::uint64_t>(controller.computeVertexLimit(n32, measured_ms, target_ms));
    }
    // Applied last, so a maximum below 10 wins over the controller's lower bound.
    return std::min(result, maxNumOptimizableVertices);
}

}  // namespace goc::lib
