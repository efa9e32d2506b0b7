// Adapts the limit on the number of optimizable vertices to the measured cycle time.
#pragma once

#include "GocBaseLibInfo.h"
#include "IControlLoop.h"

#include <cstdint>
#include <memory>

namespace goc::lib {

class TimingController {
public:
    explicit TimingController(std::shared_ptr<goc::misc::IControlLoop> controlLoop)
        : controlLoop(std::move(controlLoop))
    {
    }
    virtual ~TimingController() = default;

    /// n plus the loop's step for (n, measured, target), never below 10.
    virtual std::int64_t computeVertexLimit(std::int32_t n, double measured, double target) const;

private:
    std::shared_ptr<goc::misc::IControlLoop> controlLoop;
};

/// The smallest limit the controller sets.
constexpr std::int32_t kMinimumVertexLimit = 10;

/// The next vertex limit from the statistics: the estimation duration in milliseconds against the
/// target in milliseconds. The current limit stays while the graph has not filled up and the cycle
/// is fast enough; never above the maximum.
std::uint64_t adaptVertexLimit(const TimingController& controller, const LibInfo& info,
                               std::uint64_t maxNumOptimizableVertices, double target_ms);

}  // namespace goc::lib
