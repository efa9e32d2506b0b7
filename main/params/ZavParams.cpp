/*
 * Brings the pose-graph parameters into their bounds, logs them and writes them to storage. The
 * clamp works in place and logs just the values it changes; the print runs it first, so what it
 * shows is what the block then holds. The write-back does no clamping of its own and relies on a
 * set already in bounds when it narrows values to the key types. Intervals are microseconds in the
 * set and milliseconds in print and storage.
 */
#include "params/ZavParams.h"

#include "params/ParamKeys.h"
#include "params/PosParams.h"
#include "persistency/Persistency.h"

#include "ara/log/logging.h"
#include "G2OWrapperParams.h"

#include <cmath>
#include <string>

namespace zav_params {

namespace {

constexpr const char* kTimeAlignmentClamped = "globalPoseTimeAlignment clamped to value ";
constexpr const char* kGlobalSourcesClamped = "globalPoseSrcsCnt clamped to value ";
constexpr const char* kOdometrySourcesClamped = "odometrySrcsCnt clamped to value ";
constexpr const char* kIterationsClamped = "numOptimizerIterations clamped to value ";
constexpr const char* kAlgorithmChanged = "optimizationAlgorithmName changed to Gauss-Newton";
constexpr const char* kIntervalClamped = "intervalLengthOptimVertices_us clamped to value ";
constexpr const char* kVerticesClamped = "maxNumOptimizableVerticesUserDefined clamped to value ";
constexpr const char* kSigmaClamped = "sigmaBoundaryForOutliers clamped to value ";
constexpr std::int64_t kMicrosecondsPerMillisecond = 1000;

// The upper bound is tested first, and a value equal to a bound is left alone without a log line.
// T is named at each call, as a literal such as 0 would otherwise be deduced as int and clash with
// a 64-bit value.
template <typename T>
void clampInto(T& value, T low, T high, const char* text)
{
    const T clamped = value > high ? high : (value < low ? low : value);
    if (clamped != value) {
        value = clamped;
        ara::log::LogError() << text << value;
    }
}

bool isKnownAlgorithm(const std::string& name)
{
    // Exact, case-sensitive match: "gauss-newton" is unknown and is replaced by the Gauss-Newton
    // name.
    return name == goc::lib::kGaussNewtonName || name == goc::lib::kLevenbergMarquardtName;
}

}  // namespace

void clampParams(goc::lib::BaseLibParams& p)
{
    clampInto<std::int32_t>(p.globalPoseTimeAlignment, 0, kMaxTimeAlignment, kTimeAlignmentClamped);
    clampInto<std::int32_t>(p.globalPoseSrcsCnt, 1, kMaxSources, kGlobalSourcesClamped);
    clampInto<std::int32_t>(p.odometrySrcsCnt, 1, kMaxSources, kOdometrySourcesClamped);
    clampInto<std::int32_t>(p.numOptimizerIterations, 1, kMaxIterations, kIterationsClamped);
    if (!isKnownAlgorithm(p.optimizationAlgorithmName)) {
        p.optimizationAlgorithmName = goc::lib::kGaussNewtonName;
        ara::log::LogError() << kAlgorithmChanged;
    }
    clampInto<std::int64_t>(p.intervalLengthOptimVertices_us, 0, kMaxIntervalUs, kIntervalClamped);
    // Unsigned, so just the upper bound can take effect: 1000001 becomes 1000000.
    clampInto<std::uint64_t>(p.maxNumOptimizableVerticesUserDefined, 0, kMaxVertices, kVerticesClamped);
    // Has to come before the clamp below: both comparisons in clampInto are false for NaN, so it
    // would pass through unchanged.
    if (std::isnan(p.sigmaBoundaryForOutliers)) {
        // Not a number lies in no range and differs from every set, so that each configuration
        // would rebuild the graph: the type default takes its place.
        p.sigmaBoundaryForOutliers = goc::lib::G2OWrapperParams().sigmaBoundaryForOutliers;
        ara::log::LogError() << kSigmaClamped << p.sigmaBoundaryForOutliers;
    }
    clampInto<double>(p.sigmaBoundaryForOutliers, 0.0, kMaxSigmaBoundary, kSigmaClamped);
}

void printParams(PosParams& params)
{
    goc::lib::BaseLibParams& z = params.zavParams;
    // Changes the block itself, not a copy: a stored interval of 80 ms, held as 80000, is 50000
    // from here on and prints as 50.
    clampParams(z);
    ara::log::LogInfo() << "Pos params: " << "visualOdometryEnabled= " << int{params.visualOdometryEnabled.load()}
                        << ", gocDisableMarginalization= " << int{z.disableMarginalization}
                        << ", gocNumberOfOptimizableVertices= " << z.maxNumOptimizableVerticesUserDefined
                        << ", gocGlobalPoseTimeAlignment= " << z.globalPoseTimeAlignment
                        << ", gocGlobalPoseSrcsCnt= " << z.globalPoseSrcsCnt
                        << ", gocOdometrySrcsCnt= " << z.odometrySrcsCnt
                        << ", gocNumOptimizerIterations= " << z.numOptimizerIterations
                        << ", gocOptimizationAlgorithm= " << z.optimizationAlgorithmName
                        << ", gocSigmaBoundaryForOutliers= " << z.sigmaBoundaryForOutliers
                        << ", gocVerbosity= " << unsigned{params.gocVerbosity}
                        << ", gocIntervalBetweenHiddenVerticesMS= "
                        << z.intervalLengthOptimVertices_us / kMicrosecondsPerMillisecond
                        << ", useTimingController= " << int{params.useTimingController};
}

void storeZavParams(const PosParams& params)
{
    using namespace param_keys;
    // The block must point to a storage, as the pointer is dereferenced at once.
    Persistency& p = *params.persistency;
    const goc::lib::BaseLibParams& z = params.zavParams;
    p.set<bool>(kGocDisableMarginalization, z.disableMarginalization);
    // The narrowing casts lose nothing after clampParams: at most 2 here, 8 for the source counts
    // and 200 for the iterations.
    p.set<std::uint8_t>(kGocGlobalPoseTimeAlignment, static_cast<std::uint8_t>(z.globalPoseTimeAlignment));
    p.set<std::uint8_t>(kGocGlobalPoseSrcsCnt, static_cast<std::uint8_t>(z.globalPoseSrcsCnt));
    p.set<std::uint8_t>(kGocOdometrySrcsCnt, static_cast<std::uint8_t>(z.odometrySrcsCnt));
    p.set<std::uint16_t>(kGocNumOptimizerIterations, static_cast<std::uint16_t>(z.numOptimizerIterations));
    p.set<std::string>(kGocOptimizationAlgorithm, z.optimizationAlgorithmName);
    p.set<bool>(kVisualOdometryEnabled, params.visualOdometryEnabled.load());
    p.set<double>(kGocSigmaBoundaryForOutliers, z.sigmaBoundaryForOutliers);
    p.set<std::uint64_t>(kGocNumberOfOptimizableVertices, z.maxNumOptimizableVerticesUserDefined);
    p.set<std::uint8_t>(kGocVerbosity, params.gocVerbosity);
    // Integer division drops the part below a millisecond: 50000 is stored as 50, 40999 as 40.
    p.set<std::uint32_t>(kGocIntervalBetweenHiddenVerticesMS,
                         static_cast<std::uint32_t>(z.intervalLengthOptimVertices_us / kMicrosecondsPerMillisecond));
}

}  // namespace zav_params
