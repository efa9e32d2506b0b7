// The pose-graph fusion library as the application uses it: owns the graph maintainer and the
// node-driven graph constructor, takes odometry and absolute poses from any thread, builds and
// optimises the graph once per cycle, estimates pose and velocity and keeps the run statistics.
#pragma once

#include "AbsPoseEstimate.h"
#include "BaseEstimate.h"
#include "BaseLibParams.h"
#include "GocBaseLibInfo.h"
#include "GraphMaintainer.h"
#include "InputTimedMutex.h"
#include "NodeDrivenGraphConstructor.h"
#include "OdometryEstimate.h"
#include "TimingController.h"
#include "VelocityEstimate.h"
#include "zav/util/ILoggerOut.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace goc::output {
class GraphOutputConfiguration;
}

namespace goc::lib {

class BaseLib {
public:
    /// The parameters are not owned and must outlive the library. No graph yet.
    explicit BaseLib(const BaseLibParams* params);
    BaseLib(const BaseLib&) = delete;
    BaseLib& operator=(const BaseLib&) = delete;
    /// Releases the graph as well; owners still call destroyGraph first, as they always did.
    virtual ~BaseLib();

    // Lifecycle.
    /// Initialises the optimiser and the constructor, sizes the statistics and sets the vertex
    /// limit to the user's maximum. False with invalid parameters or without a graph.
    virtual bool initialize();
    virtual bool areParamsValid();
    /// Forgets the odometry reference times and the statistics, then createGraph and initialize.
    virtual bool reset();
    /// Deletes the constructor with its buffered samples and the maintainer; always true.
    virtual bool destroyGraph();
    /// A new maintainer and constructor pair (a pair held before is released).
    virtual bool createGraph();
    virtual void removeVertexLimit();

    // Inputs, safe from any thread.
    /// Theta wrapped into [-pi, pi), then the other overload.
    virtual bool addOdometry(const goc::BaseEstimate& odometry, std::uint64_t source);
    /// Waits up to 200 ms for the input lock; false on time-out or from addOdometryInterval.
    virtual bool addOdometry(const goc::OdometryEstimate& odometry, std::uint64_t source);
    /// The first sample of a source only sets its reference time; each later one buffers the
    /// interval from the previous sample of the source to this one.
    virtual bool addOdometryInterval(const goc::OdometryEstimate& odometry, std::uint64_t source);
    /// Waits up to 200 ms for the input lock; false on time-out, without a graph or when the
    /// buffer refuses the pose.
    virtual bool addGlobalPose(const goc::AbsPoseEstimate& pose, std::uint64_t source);

    // The update cycle, on the driving thread.
    /// The constructor turns the buffers into vertices and edges (under both locks).
    bool updateGraph();
    /// One optimisation with the configured iterations; processor times in microseconds.
    bool optimizeGraph(std::uint64_t& start, std::uint64_t& end, double& error2Before, double& error2After);
    /// The same with one iteration.
    bool optimizeGraphOnce(std::uint64_t& start, std::uint64_t& end, double& error2Before, double& error2After);
    /// updateGraph, optimizeGraph and the optimisation's statistics; the result is the
    /// optimisation's.
    virtual bool updatePoseAndVelocityGraph();
    /// updateGraph and the statistics without an optimisation.
    bool graphUpdateCycle();
    bool updateGraphAndStatistics();
    /// Refreshes the statistics from the values they hold, then the vertex limit.
    virtual void updateStatistics();
    void updateStatistics(std::uint64_t optimizationDuration_us, std::uint64_t estimationDuration_us,
                          double error2Before, double error2After);
    /// The limit of the next cycle: the user's maximum, or the timing controller's limit below it.
    void updateVertexLimit();

    // Estimation, on the driving thread.
    /// Pose and velocity at the time of interest (above 0); records the processor time of
    /// estimation and optimisation together.
    virtual bool estimatePoseAndVelocity(std::int64_t& timeOfInterest, goc::AbsPoseEstimate& pose,
                                 goc::VelocityEstimate& velocity);
    /// Update, optimisation, estimation and statistics in one call.
    bool estimatePoseAndVelocityFor(std::int64_t& timeOfInterest, goc::AbsPoseEstimate& pose,
                                    goc::VelocityEstimate& velocity);

    // The statistics file.
    bool openStatisticsFile(const std::string& path);
    bool closeStatisticsFile();
    bool writeStatisticsLine(std::int64_t time);

    // Statistics, logging and dumps.
    virtual LibInfo getLibInfo() const { return statistics; }
    static void setVerbosity(const std::int32_t& verbosity);
    static std::int32_t getVerbosity();
    /// The slot of the process-wide line sink.
    static ZAV::util::ILoggerOut** getLogSink();
    static void installDefaultLogSink();
    bool writeGraphOutputs();
    bool writeGraphOutputs(const goc::output::GraphOutputConfiguration& configuration);
    bool writeGraphToG2oFile(const std::string& fileName);
    bool saveGraphFile(const std::string& fileName);

    void setTimingController(std::shared_ptr<TimingController> controller) { timingController = std::move(controller); }
    const std::shared_ptr<TimingController>& getTimingController() const { return timingController; }
    std::uint64_t getCurrentVertexLimit() const { return currentVertexLimit; }

protected:
    /// The input lock, held until the deadline of now + 200 ms at the latest; not owned when the
    /// deadline passed.
    std::unique_lock<InputTimedMutex> acquireInputLock();
    InputTimedMutex& getInputLock() { return inputLock; }
    LibIGraphMaintainer* getMaintainer() const { return maintainer.get(); }
    NodeDrivenGraphConstructor* getConstructor() const { return constructor.get(); }

private:
    bool runOptimization(std::int32_t iterations, std::uint64_t& start, std::uint64_t& end, double& error2Before,
                         double& error2After);
    void writeStatisticsHeader();

    std::uint64_t currentVertexLimit = 50;
    std::shared_ptr<TimingController> timingController;
    LibInfo statistics;
    bool statisticsHeaderWritten = false;
    std::ofstream statisticsFile;
    std::map<std::uint64_t, std::int64_t> previousOdometryTime;
    const BaseLibParams* params;
    std::unique_ptr<GraphMaintainer> maintainer;
    std::unique_ptr<NodeDrivenGraphConstructor> constructor;
    InputTimedMutex inputLock;
    std::recursive_mutex graphLock;
};

/// Processor time of the process in microseconds.
std::uint64_t processorTime_us();

}  // namespace goc::lib
