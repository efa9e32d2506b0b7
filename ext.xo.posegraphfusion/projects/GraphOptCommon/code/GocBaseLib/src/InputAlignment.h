// Brings the buffered samples onto the node times of the graph constructor: odometry intervals cut
// and joined into node-to-node intervals, absolute poses interpolated or moved to nodes, and the
// inverse-variance fusion of all sources at one node (or between two).
#pragma once

#include "AbsPoseEstimate.h"
#include "GraphNode.h"
#include "MultiSourceBuffer.h"
#include "OdoIvalEstimate.h"
#include "TimeSortedDataBuffer.h"

#include <cstdint>

namespace goc::lib {

using OdometrySourceBuffer = TimeSortedDataBuffer<goc::OdoIvalEstimate>;
using AbsPoseSourceBuffer = TimeSortedDataBuffer<goc::AbsPoseEstimate>;
/// Odometry intervals keyed by their end time, one buffer per source.
using OdometryBuffers = MultiSourceBuffer<goc::OdoIvalEstimate>;
/// Absolute poses keyed by their time, one buffer per source.
using AbsPoseBuffers = MultiSourceBuffer<goc::AbsPoseEstimate>;

/// How absolute poses reach the node times (the `globalPoseTimeAlignment` parameter).
enum AbsPoseAlignmentMode : std::int32_t {
    kNoAlignment = 0,
    kPairInterpolation = 1,
    kNearestNode = 2,
};

/// The farthest a pose is moved to its nearest node in mode 2.
constexpr std::int64_t kMaxNodeDistance_us = 200000;

/// The last node at or before t; the table's end when there is none.
NodeTable::Samples::const_iterator lastNodeAtOrBefore(const NodeTable& nodes, std::int64_t t);
/// The node nearest to t: the first one at or after t unless the one before is strictly nearer
/// (a tie goes to the later node); the youngest when all are earlier; end on an empty table.
NodeTable::Samples::const_iterator nearestNode(const NodeTable& nodes, std::int64_t t);

/// Every source with input: its intervals cut at node times into its aligned buffer, then its
/// input emptied. A source with no node at or before its oldest input keeps it for a later cycle.
bool resampleOdometry(OdometryBuffers& input, OdometryBuffers& aligned, const NodeTable& nodes);
/// One source; true when an interval was stored. False without input or without a node at or
/// before the oldest input interval's start.
bool resampleOdometrySource(const OdometrySourceBuffer& input, OdometrySourceBuffer& aligned, const NodeTable& nodes);
/// Extends the accumulator with the input from the cursor on until it ends at the node time
/// (true) or the input ends or has a gap first (false; the accumulator ends there).
bool advanceToNode(const OdometrySourceBuffer::Samples& input, OdometrySourceBuffer::Samples::const_iterator& cursor,
                   goc::OdoIvalEstimate& accumulator, std::int64_t nodeTime);

/// Every source by the alignment mode; the OR of the sources' results.
bool alignAbsolutePoses(AbsPoseBuffers& input, AbsPoseBuffers& aligned, const NodeTable& nodes, std::int32_t mode);
bool alignAbsolutePoseSource(AbsPoseSourceBuffer& input, AbsPoseSourceBuffer& aligned, const NodeTable& nodes,
                             std::int32_t mode);
/// Mode 1: consecutive pairs (without a gap of more than 1.5 mean periods) give the pose at the
/// node nearest their midpoint; the youngest input pose stays for the next cycle.
bool interpolateAbsolutePoses(AbsPoseSourceBuffer& input, AbsPoseSourceBuffer& aligned, const NodeTable& nodes);
/// A before B; false when the node nearest the midpoint lies outside [tA, tB].
bool interpolateAbsolutePosePair(const goc::AbsPoseEstimate& a, const goc::AbsPoseEstimate& b,
                                 AbsPoseSourceBuffer& aligned, const NodeTable& nodes);
/// Mode 2: each pose moved to its nearest node when at most 200 ms away; the input emptied.
/// Always false.
bool retimeAbsolutePoses(AbsPoseSourceBuffer& input, AbsPoseSourceBuffer& aligned, const NodeTable& nodes);

/// The inverse-variance mean of the aligned intervals of all sources that run exactly from start
/// to end; entries without positive finite variances take no part. The output's time stamp
/// becomes end; its start time and covariance stay. False when no entry counted.
bool fuseOdometry(const OdometryBuffers& aligned, std::int64_t start, std::int64_t end, goc::OdoIvalEstimate& out);
/// The same for the valid aligned poses of all sources at the node time; the output's covariance
/// and heading flag stay.
bool fuseAbsolutePoses(const AbsPoseBuffers& aligned, std::int64_t nodeTime, goc::AbsPoseEstimate& out);

}  // namespace goc::lib
