/*
 * Runs the library's lifecycle, takes in its samples and passes on its graph dumps. A sample goes
 * through the timed input lock, then the graph lock, and ends in a buffer of the constructor, from
 * which a later graph update builds vertices and edges. The constructor works on the maintainer
 * through a plain pointer, so the two are made and released as a pair. createGraph has to come
 * before initialize, which fails without that pair; reset runs them in this order.
 */
#include "GocBaseLib.h"

#include "GocBaseLibLog.h"
#include "OdoIvalEstimate.h"
#include "zav/util/StreamLogger.h"

#include <chrono>
#include <limits>

namespace goc::lib {

namespace baselib_detail {

/// How long an input or a graph update waits for the input lock.
constexpr std::chrono::milliseconds kInputLockWait{200};

}  // namespace baselib_detail

using namespace baselib_log;

BaseLib::BaseLib(const BaseLibParams* params) : params(params) {}

BaseLib::~BaseLib() = default;

// The lock comes back whether or not it was obtained, so a caller has to test owns_lock before it
// goes on.
std::unique_lock<InputTimedMutex> BaseLib::acquireInputLock()
{
    std::unique_lock<InputTimedMutex> lock(inputLock, std::defer_lock);
    // The deadline is on the steady clock, so a change of the system time neither stretches nor
    // cuts the wait.
    lock.try_lock_until(std::chrono::steady_clock::now() + baselib_detail::kInputLockWait);
    return lock;
}

bool BaseLib::areParamsValid() { return areLibParamsValid(*params); }

bool BaseLib::initialize()
{
    if (!areParamsValid()) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> graph(graphLock);
    if (!constructor || !maintainer) {
        return false;
    }
    // Both results are kept and combined at the end, so a failing optimiser does not stop the
    // constructor, the statistics or the vertex limit from being set up.
    const bool optimizerReady = maintainer->initializeOptimizer();
    const bool constructorReady = constructor->initialize();
    // The test comes before the cast, as a negative count would wrap to a huge size_t.
    statistics.setNumOfAbsSources(static_cast<std::size_t>(params->globalPoseSrcsCnt > 0 ? params->globalPoseSrcsCnt : 0));
    statistics.setNumOfOdometrySources(static_cast<std::size_t>(params->odometrySrcsCnt > 0 ? params->odometrySrcsCnt : 0));
    currentVertexLimit = params->maxNumOptimizableVerticesUserDefined;
    maintainer->setGraphOutputSettings(*params);
    return optimizerReady && constructorReady;
}

bool BaseLib::reset()
{
    // With the reference times gone, the first odometry sample of a source after a reset opens no
    // interval across the reset.
    previousOdometryTime.clear();
    statistics.reset();
    const bool created = createGraph();
    if (!initialize()) {
        return false;
    }
    return created;
}

bool BaseLib::destroyGraph()
{
    std::lock_guard<std::recursive_mutex> graph(graphLock);
    constructor.reset();
    maintainer.reset();
    return true;
}

bool BaseLib::createGraph()
{
    // Both new objects exist before a member changes, so an exception while making them leaves the
    // old pair in place.
    auto newMaintainer = std::make_unique<GraphMaintainer>(*params);
    auto newConstructor = std::make_unique<NodeDrivenGraphConstructor>(newMaintainer.get(), params);
    constructor = std::move(newConstructor);  // the old constructor goes before the maintainer it points to
    maintainer = std::move(newMaintainer);
    return true;
}

void BaseLib::removeVertexLimit() { currentVertexLimit = std::numeric_limits<std::uint64_t>::max(); }

bool BaseLib::addOdometry(const goc::BaseEstimate& odometry, std::uint64_t source)
{
    return addOdometry(goc::OdometryEstimate(odometry), source);
}

bool BaseLib::addOdometry(const goc::OdometryEstimate& odometry, std::uint64_t source)
{
    const std::unique_lock<InputTimedMutex> input = acquireInputLock();
    if (!input.owns_lock()) {
        plainLine(kOdometryDiscarded) << odometry.getTimestamp() << kOdometryDiscardedText << source << kDiscardedEnd
                                      << std::endl;
        return false;
    }
    // The input lock stays held during this call, which takes the graph lock second; updateGraph
    // uses the same order, so the two cannot block each other.
    return addOdometryInterval(odometry, source);
}

bool BaseLib::addOdometryInterval(const goc::OdometryEstimate& odometry, std::uint64_t source)
{
    std::lock_guard<std::recursive_mutex> graph(graphLock);
    if (!constructor) {
        return false;
    }
    const std::int64_t t = odometry.getTimestamp();
    const auto previous = previousOdometryTime.find(source);
    if (previous == previousOdometryTime.end()) {
        previousOdometryTime.emplace(source, t);
        return true;
    }
    // Samples of one source at times 1000, 1100 and 1250 give the intervals 1000 to 1100 and 1100
    // to 1250, each with the pose and covariance of its later sample.
    goc::OdoIvalEstimate interval;
    interval.setPose(odometry.getPose());
    interval.setCovariance(odometry.getCovariance());
    interval.setTimestamp(t);
    interval.setStartTimestamp(previous->second);
    // The reference moves on before the buffer answers, so the next interval starts at this sample
    // even if this interval is refused.
    previous->second = t;
    return constructor->getOdometryBuffer()->addSample(source, interval);
}

bool BaseLib::addGlobalPose(const goc::AbsPoseEstimate& pose, std::uint64_t source)
{
    const std::unique_lock<InputTimedMutex> input = acquireInputLock();
    if (!input.owns_lock()) {
        plainLine(kGlobalPoseDiscarded) << pose.getTimestamp() << kGlobalPoseDiscardedText << source << kDiscardedEnd
                                        << std::endl;
        return false;
    }
    std::lock_guard<std::recursive_mutex> graph(graphLock);
    return constructor && constructor->getAbsolutePoseBuffer()->addSample(source, pose);
}

void BaseLib::setVerbosity(const std::int32_t& verbosity) { ZAV::util::StreamLogger::global().setVerbosity(verbosity); }

std::int32_t BaseLib::getVerbosity() { return ZAV::util::StreamLogger::global().getVerbosity(); }

ZAV::util::ILoggerOut** BaseLib::getLogSink() { return &ZAV::util::StreamLogger::global().output(); }

void BaseLib::installDefaultLogSink() { ZAV::util::StreamLogger::global().installPlatformSink(); }

bool BaseLib::writeGraphOutputs()
{
    std::lock_guard<std::recursive_mutex> graph(graphLock);
    return maintainer && maintainer->writeGraph();
}

bool BaseLib::writeGraphOutputs(const goc::output::GraphOutputConfiguration& configuration)
{
    std::lock_guard<std::recursive_mutex> graph(graphLock);
    return maintainer && maintainer->writeGraph(configuration);
}

bool BaseLib::writeGraphToG2oFile(const std::string& fileName) { return maintainer && maintainer->writeG2oFile(fileName); }

bool BaseLib::saveGraphFile(const std::string& fileName) { return maintainer && maintainer->saveGraph(fileName); }

}  // namespace goc::lib
