// The fusion library's update cycle: graph construction, optimisation, run statistics and the
// vertex limit of the next cycle.
#include "GocBaseLib.h"

#include "GocBaseLibLog.h"

#include <ctime>
#include <vector>

namespace goc::lib {

using namespace baselib_log;

// Only differences of two readings are used. With 1000 ticks per second, one tick counts as 1000
// microseconds, which is then the finest step a duration can show.
std::uint64_t processorTime_us()
{
    constexpr double kMicrosecondsPerTick = 1000000.0 / static_cast<double>(CLOCKS_PER_SEC);
    return static_cast<std::uint64_t>(static_cast<double>(std::clock()) * kMicrosecondsPerTick);
}

// Holding the input lock through the whole construction keeps addOdometry and addGlobalPose from
// filling the buffers while the constructor consumes them; they wait, and discard their sample if
// the wait runs out.
bool BaseLib::updateGraph()
{
    const std::unique_lock<InputTimedMutex> input = acquireInputLock();
    if (!input.owns_lock()) {
        line(kUpdateGraphLocked) << kUpdateGraphLockedText << std::endl;
        return false;
    }
    std::lock_guard<std::recursive_mutex> graph(graphLock);
    if (!constructor) {
        return false;
    }
    std::int64_t nodeInterval = params->intervalLengthOptimVertices_us;
    std::uint64_t vertexLimit = currentVertexLimit;
    // The last argument is false when the user's maximum is 0; the limit itself is passed on
    // either way.
    const bool constructed =
        constructor->constructGraph(nodeInterval, vertexLimit, params->maxNumOptimizableVerticesUserDefined != 0);
    if (!constructed) {
        line(kUpdateGraphFailed) << kUpdateGraphFailedText << std::endl;
    }
    return constructed;
}

// Without a maintainer the outputs stay untouched. Otherwise all four are written, even when the
// optimisation reports failure.
bool BaseLib::runOptimization(std::int32_t iterations, std::uint64_t& start, std::uint64_t& end, double& error2Before,
                              double& error2After)
{
    if (!maintainer) {
        return false;
    }
    // The error is read outside the two clock readings, so its cost does not count towards the
    // optimisation time.
    error2Before = maintainer->getChi2();
    start = processorTime_us();
    const bool optimized = maintainer->optimize(iterations);
    end = processorTime_us();
    error2After = maintainer->getChi2();
    return optimized;
}

bool BaseLib::optimizeGraph(std::uint64_t& start, std::uint64_t& end, double& error2Before, double& error2After)
{
    return runOptimization(params->numOptimizerIterations, start, end, error2Before, error2After);
}

bool BaseLib::optimizeGraphOnce(std::uint64_t& start, std::uint64_t& end, double& error2Before, double& error2After)
{
    return runOptimization(1, start, end, error2Before, error2After);
}

// A failed graph update is only logged, and the graph as it stands is still optimised. If the
// optimisation fails, the statistics keep the duration and errors of the last successful one.
bool BaseLib::updatePoseAndVelocityGraph()
{
    if (!updateGraph()) {
        line(kCycleNotBuilt) << kNotBuiltText << std::endl;
    }
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    double error2Before = 0.0;
    double error2After = 0.0;
    if (!optimizeGraph(start, end, error2Before, error2After)) {
        line(kCycleNotOptimized) << kNotOptimizedText << std::endl;
        return false;
    }
    // These values are only stored here; the updateStatistics overload without arguments reads
    // them back and fills in the rest.
    statistics.setOptimizationDuration(static_cast<std::int64_t>(end - start));
    statistics.setError2BeforeOpt(error2Before);
    statistics.setError2AfterOpt(error2After);
    return true;
}

bool BaseLib::graphUpdateCycle()
{
    const std::uint64_t start = processorTime_us();
    const bool updated = updateGraph();
    if (!updated) {
        line(kUpdateCycleNotBuilt) << kNotBuiltText << std::endl;
    }
    // No optimisation ran, so its duration and both errors are set to 0 and the time of the graph
    // update is entered as the estimation duration. This overload leaves the vertex limit as it
    // is.
    updateStatistics(0, processorTime_us() - start, 0.0, 0.0);
    return updated;
}

bool BaseLib::updateGraphAndStatistics()
{
    const bool updated = updateGraph();
    updateStatistics(0, 0, 0.0, 0.0);
    return updated;
}

void BaseLib::updateStatistics()
{
    // Handing the held durations and errors back in keeps them unchanged while the counts and
    // rates are taken anew from the graph.
    updateStatistics(static_cast<std::uint64_t>(statistics.getOptimizationDuration()),
                     static_cast<std::uint64_t>(statistics.getEstimationDuration()), statistics.getError2BeforeOpt(),
                     statistics.getError2AfterOpt());
    // The limit comes last, so the timing controller works on refreshed statistics and the
    // statistics show the limit that held until now.
    updateVertexLimit();
}

void BaseLib::updateStatistics(std::uint64_t optimizationDuration_us, std::uint64_t estimationDuration_us,
                               double error2Before, double error2After)
{
    std::lock_guard<std::recursive_mutex> graph(graphLock);
    if (!constructor || !maintainer) {
        return;
    }
    statistics.setOptimizationDuration(static_cast<std::int64_t>(optimizationDuration_us));
    statistics.setEstimationDuration(static_cast<std::int64_t>(estimationDuration_us));
    statistics.setOptimizableVerticesCount(maintainer->getNumOfOptimizableVertices());
    statistics.setMaxNumOptimizableVertices(currentVertexLimit);
    const std::size_t odometrySources = constructor->getNumOdometrySources();
    const std::size_t absSources = constructor->getNumAbsPoseSources();
    // The source counts only grow here: with 2 configured and 3 found the count becomes 3, and it
    // stays 3 if fewer are found later. Only initialize and reset set it back.
    if (statistics.getNumOfOdometrySources() < odometrySources) {
        statistics.setNumOfOdometrySources(odometrySources);
    }
    if (statistics.getNumOfAbsSources() < absSources) {
        statistics.setNumOfAbsSources(absSources);
    }
    std::vector<double> absRates;
    std::vector<double> odometryRates;
    // The loops below read the rates with at(), so a list shorter than its source count throws
    // std::out_of_range instead of reading past the end.
    maintainer->getRobustifiedRates(absSources, odometrySources, absRates, odometryRates);
    for (std::size_t i = 0; i < odometrySources; ++i) {
        statistics.setOdometrySrcRobustifiedRate(i, odometryRates.at(i));
    }
    for (std::size_t j = 0; j < absSources; ++j) {
        statistics.setAbsSrcRobustifiedRate(j, absRates.at(j));
        // Statistics count absolute sources from 0, while the graph uses ids from kAbsSourceIdBase
        // on, so index 2 asks for the base plus 2.
        statistics.setNumOfAbsVerticesOfAbsSrc(
            j, maintainer->getNumOfAbsVerticesForAbsSrcID(kAbsSourceIdBase + static_cast<std::int32_t>(j)));
    }
    constructor->updateLibInfo(statistics);
    statistics.setNumOfEdgesInGraph(maintainer->getNumOfEdges());
    statistics.setError2BeforeOpt(error2Before);
    statistics.setError2AfterOpt(error2After);
}

// Without a timing controller the limit returns to the user's maximum, which also ends the effect
// of an earlier removeVertexLimit.
void BaseLib::updateVertexLimit()
{
    const std::uint64_t maximum = params->maxNumOptimizableVerticesUserDefined;
    // Measured and target in milliseconds: the estimation's microseconds / 1000 against the target.
    currentVertexLimit = timingController
                             ? adaptVertexLimit(*timingController, statistics, maximum, params->timingControllerTarget)
                             : maximum;
}

}  // namespace goc::lib
