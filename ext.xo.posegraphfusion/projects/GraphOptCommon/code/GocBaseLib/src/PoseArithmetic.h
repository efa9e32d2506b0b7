// Interpolation, partial intervals, composition and reversal of 2D pose estimates.
#pragma once

#include "AbsPoseEstimate.h"
#include "BaseEstimate.h"
#include "OdoIvalEstimate.h"

#include <cstdint>

namespace goc {

/// The pose at t between A and B (either order). Strictly between: linear blend of pose (the
/// headings along the shorter arc) and covariance (1-s)^2 Sigma_A + s^2 R Sigma_B R^T, R the
/// rotation by s times the heading difference when `rotate` is set. At tA or tB a copy of that
/// estimate. False, with out invalid, when either is invalid or t lies outside.
bool interpolatePose(const AbsPoseEstimate& a, const AbsPoseEstimate& b, bool rotate, std::int64_t t,
                     AbsPoseEstimate& out);

/// The same with B given as an odometry interval ending at its time stamp; rotates when A lies
/// before the interval's start.
bool interpolatePose(const AbsPoseEstimate& a, const OdoIvalEstimate& b, std::int64_t t, AbsPoseEstimate& out);

/// The motion over the first dt microseconds of the interval, by time fraction; zero motion when
/// dt falls outside the interval. The result always ends at start + dt.
OdoIvalEstimate getPartialInterval(const OdoIvalEstimate& interval, std::int64_t dt);

/// P := P (+) delta: the relative motion applied in P's frame, with covariance propagation.
/// P's time stamp and heading flag stay.
void appendMotion(const BaseEstimate& delta, AbsPoseEstimate& pose);

/// acc := acc (+) delta for an interval accumulator; its start and end times stay.
void appendInterval(const OdoIvalEstimate& delta, OdoIvalEstimate& accumulator);

/// The interval with its translation turned by pi and its heading change kept (the initial guess
/// of a vertex filled in backwards).
OdoIvalEstimate reverseInterval(const OdoIvalEstimate& interval);

}  // namespace goc
