// The storage keys of the tuning parameters; vehicles in the field hold them as they stand.
#pragma once

namespace param_keys {

inline constexpr const char* kVisualOdometryEnabled = "visualOdometryEnabled";
inline constexpr const char* kGocDisableMarginalization = "gocDisableMarginalization";
inline constexpr const char* kGocNumberOfOptimizableVertices = "gocNumberOfOptimizableVertices";
inline constexpr const char* kGocGlobalPoseTimeAlignment = "gocGlobalPoseTimeAlignment";
inline constexpr const char* kGocGlobalPoseSrcsCnt = "gocGlobalPoseSrcsCnt";
inline constexpr const char* kGocOdometrySrcsCnt = "gocOdometrySrcsCnt";
inline constexpr const char* kGocNumOptimizerIterations = "gocNumOptimizerIterations";
inline constexpr const char* kGocOptimizationAlgorithm = "gocOptimizationAlgorithm";
inline constexpr const char* kGocSigmaBoundaryForOutliers = "gocSigmaBoundaryForOutliers";
inline constexpr const char* kGocVerbosity = "gocVerbosity";
inline constexpr const char* kGocIntervalBetweenHiddenVerticesMS = "gocIntervalBetweenHiddenVerticesMS";
inline constexpr const char* kUseTimingController = "useTimingController";
inline constexpr const char* kInitGocWithLastKnownPosition = "initGocWithLastKnownPosition";
inline constexpr const char* kUseDiagnosticZavConfiguration = "useDiagnosticZavConfiguration";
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
inline constexpr const char* kMmNewPositionCalculationIntervalMS = "mmNewPositionCalculationIntervalMS";
inline constexpr const char* kGNSSTimeOutValue_ms = "GNSSTimeOutValue_ms";
inline constexpr const char* kGocNewPositionCalculationIntervalMS = "gocNewPositionCalculationIntervalMS";
inline constexpr const char* kSdkPositioningEnabled = "sdkPositioningEnabled";

}  // namespace param_keys
