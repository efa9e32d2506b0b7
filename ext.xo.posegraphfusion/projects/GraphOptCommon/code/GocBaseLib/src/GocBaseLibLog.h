// The fusion library front end's log lines: "[" operation "] " text through the library's stream
// logger, with the front end's source file, a level, a minimum verbosity and a line number.
#pragma once

#include "zav/util/StreamLogger.h"

#include <cstdint>

namespace goc::lib::baselib_log {

constexpr const char* kBaseLibSourceFile = "GraphOptCommon/code/GocBaseLib/src/GocBaseLib";

enum Severity : std::int32_t { kError = 2, kWarning = 3, kInfo = 4 };

/// One line of the table: where it comes from and who sees it.
struct LineSpec {
    const char* operation;
    Severity severity;
    std::int32_t verbosity;
    std::int32_t sourceLine;
};

/// Starts a line without the bracketed operation; the caller inserts the text and std::endl.
inline ZAV::util::StreamLogger& plainLine(const LineSpec& spec)
{
    return ZAV::util::StreamLogger::global().message(spec.severity, spec.verbosity, kBaseLibSourceFile,
                                                     spec.sourceLine);
}

/// Starts a line with "[" operation "] ".
inline ZAV::util::StreamLogger& line(const LineSpec& spec) { return plainLine(spec) << "[" << spec.operation << "] "; }

// The lines of the front end.
constexpr LineSpec kOdometryDiscarded{"addOdometry", kWarning, 1, 66};
constexpr LineSpec kGlobalPoseDiscarded{"addGlobalPose", kWarning, 1, 128};
constexpr LineSpec kUpdateGraphLocked{"updateGraph", kError, 1, 457};
constexpr LineSpec kUpdateGraphFailed{"updateGraph", kInfo, 2, 451};
constexpr LineSpec kCycleNotBuilt{"updatePoseAndVelocityGraph", kWarning, 5, 137};
constexpr LineSpec kCycleNotOptimized{"updatePoseAndVelocityGraph", kWarning, 5, 154};
constexpr LineSpec kUpdateCycleNotBuilt{"graphUpdateCycle", kWarning, 5, 282};
constexpr LineSpec kEstimateInvalidTime{"estimatePoseAndVelocity", kError, 2, 175};
constexpr LineSpec kEstimateFailed{"estimatePoseAndVelocity", kWarning, 5, 189};
constexpr LineSpec kEstimateForInvalidTime{"estimatePoseAndVelocityFor", kError, 2, 217};
constexpr LineSpec kEstimateForNotBuilt{"estimatePoseAndVelocityFor", kWarning, 5, 227};
constexpr LineSpec kEstimateForNotOptimized{"estimatePoseAndVelocityFor", kWarning, 5, 241};
constexpr LineSpec kEstimateForFailed{"estimatePoseAndVelocityFor", kWarning, 5, 251};

// Their texts.
constexpr const char* kOdometryDiscardedText = " could not acquire mutex --> odometry from source ";
constexpr const char* kGlobalPoseDiscardedText = " could not acquire mutex --> global pose from source ";
constexpr const char* kDiscardedEnd = " discarded.";
constexpr const char* kUpdateGraphLockedText = "could not acquire mutex --> graph not updated.";
constexpr const char* kUpdateGraphFailedText = "could not construct the graph.";
constexpr const char* kNotBuiltText = "The graph could not be build up.";
constexpr const char* kNotOptimizedText = " The graph could not be optimized.";
constexpr const char* kInvalidTimeText = "the given time of interest is invalid, aborting. (time of interest: ";
constexpr const char* kInvalidTimeEnd = ")";
constexpr const char* kEstimationFailedText = " Estimation failed of pose and velocity for ";
constexpr const char* kEstimationFailedEnd = ".";

}  // namespace goc::lib::baselib_log
