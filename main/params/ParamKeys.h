// The storage keys of the tuning parameters; vehicles in the field hold them as they stand.
#pragma once

#include "ara/per/kvs_type.h"

namespace param_keys {

// A key's text is what the storage is searched for: changing one leaves the value already stored
// unread and the fallback in force. A new parameter needs its constant here, a line in the table
// below and a read in the PosParams constructor, with the same type in the last two.
inline constexpr const char* kVisualOdometryEnabled = "visualOdometryEnabled";
// Missing, it leaves the true that the constructor sets beforehand.
inline constexpr const char* kGocDisableMarginalization = "gocDisableMarginalization";
// Held in 64 bits; without the key the constructor's 50 stays.
inline constexpr const char* kGocNumberOfOptimizableVertices = "gocNumberOfOptimizableVertices";
// For this key and the next three a missing value becomes 1, not the library's own default, and a
// stored 0 is kept as 0.
inline constexpr const char* kGocGlobalPoseTimeAlignment = "gocGlobalPoseTimeAlignment";
inline constexpr const char* kGocGlobalPoseSrcsCnt = "gocGlobalPoseSrcsCnt";
inline constexpr const char* kGocOdometrySrcsCnt = "gocOdometrySrcsCnt";
// Stored in 16 bits, unlike the three 8-bit settings before it, and widened to a signed 32-bit
// member.
inline constexpr const char* kGocNumOptimizerIterations = "gocNumOptimizerIterations";
inline constexpr const char* kGocOptimizationAlgorithm = "gocOptimizationAlgorithm";
inline constexpr const char* kGocSigmaBoundaryForOutliers = "gocSigmaBoundaryForOutliers";
inline constexpr const char* kGocVerbosity = "gocVerbosity";
// Stored in milliseconds but held in microseconds: 50 becomes 50000, which is also the value
// without this key. It is not among the settings that PosParams clamps to a range.
inline constexpr const char* kGocIntervalBetweenHiddenVerticesMS = "gocIntervalBetweenHiddenVerticesMS";
inline constexpr const char* kUseTimingController = "useTimingController";
inline constexpr const char* kInitGocWithLastKnownPosition = "initGocWithLastKnownPosition";
inline constexpr const char* kUseDiagnosticZavConfiguration = "useDiagnosticZavConfiguration";
// The spelling is part of the key; a different one would no longer find the stored value.
inline constexpr const char* kRecievedGNSSDataLogging = "recievedGNSSDataLogging";
inline constexpr const char* kIgnoreGNSSTimestamps = "ignoreGNSSTimestamps";
inline constexpr const char* kAlwaysSendAllValidPositions = "alwaysSendAllValidPositions";
inline constexpr const char* kOdometryEnabled = "odometryEnabled";
inline constexpr const char* kLaneMarkingsEnabled = "laneMarkingsEnabled";
inline constexpr const char* kLaneMatchingEnabled = "laneMatchingEnabled";
inline constexpr const char* kLvm2Enabled = "lvm2Enabled";
inline constexpr const char* kZavEnabled = "zavEnabled";
inline constexpr const char* kUseGNSSDR = "useGNSSDR";
inline constexpr const char* kFixFirstMapMatchCandidate = "fixFirstMapMatchCandidate";
inline constexpr const char* kZavDrAsPositionSourceForMM = "zavDrAsPositionSourceForMM";
// After reading, this is held within 10 to 60000 ms, so a stored 0 becomes 10; without the key
// 1000 applies.
inline constexpr const char* kMmNewPositionCalculationIntervalMS = "mmNewPositionCalculationIntervalMS";
// Held within 100 to 3600000 ms, which is one hour at most; without the key 10000 applies.
inline constexpr const char* kGNSSTimeOutValue_ms = "GNSSTimeOutValue_ms";
inline constexpr const char* kGocNewPositionCalculationIntervalMS = "gocNewPositionCalculationIntervalMS";
inline constexpr const char* kSdkPositioningEnabled = "sdkPositioningEnabled";

/// A tuning key and the kind it is stored with.
struct TuningKey {
    const char* name;
    // It has to match the type that PosParams reads the key with, such as kUInt8 for std::uint8_t.
    ara::per::KvsType::Type kind;
};

/// The tuning keys in the order they are read.
inline constexpr TuningKey kTuningKeys[] = {
    {kVisualOdometryEnabled, ara::per::KvsType::kBoolean},
    {kGocDisableMarginalization, ara::per::KvsType::kBoolean},
    {kGocNumberOfOptimizableVertices, ara::per::KvsType::kUInt64},
    {kGocGlobalPoseTimeAlignment, ara::per::KvsType::kUInt8},
    {kGocGlobalPoseSrcsCnt, ara::per::KvsType::kUInt8},
    {kGocOdometrySrcsCnt, ara::per::KvsType::kUInt8},
    {kGocNumOptimizerIterations, ara::per::KvsType::kUInt16},
    {kGocOptimizationAlgorithm, ara::per::KvsType::kString},
    {kGocSigmaBoundaryForOutliers, ara::per::KvsType::kDouble},
    {kGocVerbosity, ara::per::KvsType::kUInt8},
    {kGocIntervalBetweenHiddenVerticesMS, ara::per::KvsType::kUInt32},
    {kUseTimingController, ara::per::KvsType::kBoolean},
    {kInitGocWithLastKnownPosition, ara::per::KvsType::kBoolean},
    {kUseDiagnosticZavConfiguration, ara::per::KvsType::kBoolean},
    {kRecievedGNSSDataLogging, ara::per::KvsType::kBoolean},
    {kIgnoreGNSSTimestamps, ara::per::KvsType::kBoolean},
    {kAlwaysSendAllValidPositions, ara::per::KvsType::kBoolean},
    {kOdometryEnabled, ara::per::KvsType::kBoolean},
    {kLaneMarkingsEnabled, ara::per::KvsType::kBoolean},
    {kLaneMatchingEnabled, ara::per::KvsType::kBoolean},
    {kLvm2Enabled, ara::per::KvsType::kBoolean},
    {kZavEnabled, ara::per::KvsType::kBoolean},
    {kUseGNSSDR, ara::per::KvsType::kBoolean},
    {kFixFirstMapMatchCandidate, ara::per::KvsType::kBoolean},
    {kZavDrAsPositionSourceForMM, ara::per::KvsType::kBoolean},
    {kMmNewPositionCalculationIntervalMS, ara::per::KvsType::kUInt32},
    {kGNSSTimeOutValue_ms, ara::per::KvsType::kUInt32},
    {kGocNewPositionCalculationIntervalMS, ara::per::KvsType::kUInt32},
    {kSdkPositioningEnabled, ara::per::KvsType::kBoolean},
};

}  // namespace param_keys
