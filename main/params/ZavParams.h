// The pose-graph driver's operations on the fusion parameter set: the clamp into the bounds the
// application allows, the start-up print and the write-back of the pose-graph keys.
#pragma once

#include "BaseLibParams.h"

class PosParams;

namespace zav_params {

inline constexpr std::int32_t kMaxTimeAlignment = 2;
inline constexpr std::int32_t kMaxSources = 8;
inline constexpr std::int32_t kMaxIterations = 200;
inline constexpr std::int64_t kMaxIntervalUs = 50000;
inline constexpr std::uint64_t kMaxVertices = 1000000;
inline constexpr double kMaxSigmaBoundary = 10.0;

/// Moves every value into its bounds, each correction logged at Error in the default context.
void clampParams(goc::lib::BaseLibParams& params);
/// Clamps the block's set, then logs the pose-graph keys in one statement.
void printParams(PosParams& params);
/// Writes the eleven pose-graph keys through the block's storage; a refused write does not stop
/// the next.
void storeZavParams(const PosParams& params);

}  // namespace zav_params
