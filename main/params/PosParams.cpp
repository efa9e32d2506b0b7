/*
 * Builds the tuning parameters in three steps: start values for the pose-graph set, then one read
 * for each key, then the clamping of three intervals. A missing key leaves the value that is
 * already there, except for four counts, which become 1. The start values have to come before the
 * reads that may replace them, and the clamping after all reads. Nothing is written back, so a
 * corrected interval changes in memory only.
 */
#include "params/PosParams.h"

#include "params/ParamKeys.h"
#include "persistency/Persistency.h"

#include "ara/log/logging.h"

#include <algorithm>
#include <string>

namespace {

using namespace param_keys;

constexpr std::uint64_t kStartVertices = 50;
constexpr std::int64_t kStartIntervalUs = 50000;
constexpr std::int64_t kMicrosecondsPerMillisecond = 1000;
/// Written into a count or mode whose key is missing, so no type default survives.
constexpr std::int32_t kMissingCount = 1;

/// The stored value of kind `Stored` into `member`, widened; a missing one leaves the member.
template <typename Stored, typename Member>
bool read(const Persistency& p, const char* key, Member& member)
{
    // An empty optional means that the key gave no value; the caller learns it from the result and
    // may put in its own fallback.
    const std::optional<Stored> value = p.get<Stored>(key);
    if (value) {
        member = static_cast<Member>(*value);
    }
    return value.has_value();
}

// Only a missing value becomes 1. A stored 0 counts as found and stays 0.
template <typename Stored>
void readCount(const Persistency& p, const char* key, std::int32_t& member)
{
    if (!read<Stored>(p, key, member)) {
        member = kMissingCount;
    }
}

/// The range of an interval setting in milliseconds: below it the process would calculate
/// thousands of positions a second (or reset the pose graph on every sample), above it never.
struct IntervalRange {
    const char* key;
    // A pointer to member lets one loop reach three different fields of whichever PosParams it is
    // given.
    std::uint32_t PosParams::*member;
    std::uint32_t lowest;
    std::uint32_t highest;
};

// Both bounds belong to the range, and the lower must not exceed the upper, as std::clamp
// requires.
const IntervalRange kIntervalRanges[] = {
    {kMmNewPositionCalculationIntervalMS, &PosParams::mmNewPositionCalculationIntervalMS, 10, 60000},
    {kGNSSTimeOutValue_ms, &PosParams::GNSSTimeOutValue_ms, 100, 3600000},
    {kGocNewPositionCalculationIntervalMS, &PosParams::gocNewPositionCalculationIntervalMS, 10, 60000},
};

constexpr const char* kOutsideText = " is outside ";
constexpr const char* kToText = " to ";
constexpr const char* kClampedText = " ms, clamped to value ";

/// Holds every interval within its range; each correction is logged as a warning.
void clampIntervals(PosParams& params)
{
    for (const IntervalRange& range : kIntervalRanges) {
        std::uint32_t& value = params.*range.member;
        // A stored 5 for a range of 10 to 60000 becomes 10 and is logged; 10 itself passes
        // unchanged.
        const std::uint32_t clamped = std::clamp(value, range.lowest, range.highest);
        if (clamped != value) {
            // The reference leads to the field itself, so the log record has to come before the
            // assignment, or it would show the corrected number twice.
            ara::log::LogWarn() << range.key << " " << value << kOutsideText << range.lowest << kToText
                                << range.highest << kClampedText << clamped;
            value = clamped;
        }
    }
}

// An atomic cannot be assigned from another atomic, which the cast in read() would attempt, so the
// flag is set through store().
void readFlag(const Persistency& p, const char* key, std::atomic<bool>& member)
{
    if (const std::optional<bool> value = p.get<bool>(key)) {
        member.store(*value);
    }
}

}  // namespace

// The address of the storage is kept in the object, so the storage has to outlive any use of that
// pointer.
PosParams::PosParams(Persistency& storage) : persistency(&storage)
{
    const Persistency& p = storage;
    goc::lib::BaseLibParams& z = zavParams;
    z.maxNumOptimizableVerticesUserDefined = kStartVertices;
    z.intervalLengthOptimVertices_us = kStartIntervalUs;
    z.extrapolateWithVelocity = true;
    z.disableMarginalization = true;

    // In the order of the key table.
    readFlag(p, kVisualOdometryEnabled, visualOdometryEnabled);
    read<bool>(p, kGocDisableMarginalization, z.disableMarginalization);
    read<std::uint64_t>(p, kGocNumberOfOptimizableVertices, z.maxNumOptimizableVerticesUserDefined);
    readCount<std::uint8_t>(p, kGocGlobalPoseTimeAlignment, z.globalPoseTimeAlignment);
    readCount<std::uint8_t>(p, kGocGlobalPoseSrcsCnt, z.globalPoseSrcsCnt);
    readCount<std::uint8_t>(p, kGocOdometrySrcsCnt, z.odometrySrcsCnt);
    readCount<std::uint16_t>(p, kGocNumOptimizerIterations, z.numOptimizerIterations);
    read<std::string>(p, kGocOptimizationAlgorithm, z.optimizationAlgorithmName);
    read<double>(p, kGocSigmaBoundaryForOutliers, z.sigmaBoundaryForOutliers);
    read<std::uint8_t>(p, kGocVerbosity, gocVerbosity);
    // A local takes the milliseconds, so that a missing key leaves the 50000 microseconds set
    // above. Widening before the multiplication matters: 4294968 ms times 1000 no longer fits into
    // 32 bits.
    std::uint32_t intervalMs = 0;
    if (read<std::uint32_t>(p, kGocIntervalBetweenHiddenVerticesMS, intervalMs)) {
        z.intervalLengthOptimVertices_us = static_cast<std::int64_t>(intervalMs) * kMicrosecondsPerMillisecond;
    }
    read<bool>(p, kUseTimingController, useTimingController);
    read<bool>(p, kInitGocWithLastKnownPosition, initGocWithLastKnownPosition);
    read<bool>(p, kUseDiagnosticZavConfiguration, useDiagnosticZavConfiguration);
    read<bool>(p, kRecievedGNSSDataLogging, recievedGNSSDataLogging);
    read<bool>(p, kIgnoreGNSSTimestamps, ignoreGNSSTimestamps);
    read<bool>(p, kAlwaysSendAllValidPositions, alwaysSendAllValidPositions);
    read<bool>(p, kOdometryEnabled, odometryEnabled);
    read<bool>(p, kLaneMarkingsEnabled, laneMarkingsEnabled);
    read<bool>(p, kLaneMatchingEnabled, laneMatchingEnabled);
    read<bool>(p, kLvm2Enabled, lvm2Enabled);
    read<bool>(p, kZavEnabled, zavEnabled);
    read<bool>(p, kUseGNSSDR, useGNSSDR);
    read<bool>(p, kFixFirstMapMatchCandidate, fixFirstMapMatchCandidate);
    read<bool>(p, kZavDrAsPositionSourceForMM, zavDrAsPositionSourceForMM);
    read<std::uint32_t>(p, kMmNewPositionCalculationIntervalMS, mmNewPositionCalculationIntervalMS);
    read<std::uint32_t>(p, kGNSSTimeOutValue_ms, GNSSTimeOutValue_ms);
    read<std::uint32_t>(p, kGocNewPositionCalculationIntervalMS, gocNewPositionCalculationIntervalMS);
    read<bool>(p, kSdkPositioningEnabled, sdkPositioningEnabled);
    clampIntervals(*this);
}
