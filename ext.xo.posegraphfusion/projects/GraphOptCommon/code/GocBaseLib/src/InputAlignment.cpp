/*
 * Brings buffered odometry intervals and absolute poses onto the times of the node grid, then
 * fuses the sources at a node. Odometry is cut and joined so that intervals run from node to node;
 * a remainder that ends between nodes is kept in the aligned buffer and continued when more input
 * arrives. Absolute poses are interpolated between neighbours or moved to the nearest node,
 * depending on the mode. The fusion functions look up exact node times in the aligned buffers, so
 * alignment has to run before them. Aligned odometry is keyed by the end of the interval, which
 * both the continuation and the fusion rely on.
 */
#include "InputAlignment.h"

#include "PoseArithmetic.h"
#include "TimeArithmetic.h"

#include <Eigen/Core>

#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace goc::lib {

namespace input_alignment_detail {

using OdometrySamples = OdometrySourceBuffer::Samples;

/// Stands for the node after the youngest: no accumulator reaches it.
constexpr std::int64_t kNoNextNode = std::numeric_limits<std::int64_t>::max();

/// A mean period of the input longer than this share of it is a gap between two poses (mode 1).
constexpr double kPairGapFactor = 1.5;

goc::OdoIvalEstimate zeroInterval(std::int64_t t)
{
    goc::OdoIvalEstimate interval;
    interval.setStartTimestamp(t);
    interval.setEndTimestamp(t);
    return interval;
}

/// Appends the time fraction `length` of the interval to the accumulator.
void appendPart(const goc::OdoIvalEstimate& interval, std::int64_t length, goc::OdoIvalEstimate& accumulator)
{
    goc::appendInterval(goc::getPartialInterval(interval, length), accumulator);
}

// upper_bound gives the first key after t, so its predecessor is the last one at or before t.
// Empty when the buffer has no such key.
std::optional<std::int64_t> lastKeyAtOrBefore(const OdometrySamples& samples, std::int64_t t)
{
    auto it = samples.upper_bound(t);
    if (it == samples.begin()) {
        return std::nullopt;
    }
    return std::prev(it)->first;
}

/// The accumulator of the next output interval: from the node when the node lies at or after the
/// input's start, else the partial interval left where the input starts (taken out of the aligned
/// buffer), else nothing from the input's start.
goc::OdoIvalEstimate startAccumulator(std::int64_t nodeTime, const goc::OdoIvalEstimate& input,
                                      OdometrySamples& aligned, std::optional<std::int64_t>& previousOutput)
{
    const std::int64_t inputStart = input.getStartTimestamp();
    if (nodeTime >= inputStart) {
        return zeroInterval(nodeTime);
    }
    // A remainder is stored under its end time, so one that ends exactly where the input starts is
    // found by that key. With a node at 100 and a remainder 100 to 130, input starting at 130
    // resumes it.
    const auto partial = aligned.find(inputStart);
    if (partial == aligned.end()) {
        return zeroInterval(inputStart);
    }
    goc::OdoIvalEstimate accumulator = partial->second;
    // The predecessor has to be read before the erase below, which invalidates the iterator. It
    // becomes the last output because the remainder is about to be replaced by a longer interval.
    previousOutput = partial == aligned.begin() ? std::nullopt : std::optional<std::int64_t>(std::prev(partial)->first);
    aligned.erase(partial);
    return accumulator;
}

/// An entry takes part in a fusion only with three positive, finite variances: a zero or infinite
/// one would give an infinite or undefined mean.
bool hasUsableVariances(const goc::BaseEstimate& estimate)
{
    const Eigen::Vector3d variances = estimate.getVariances();
    // NaN fails the comparison with 0, so it is rejected too.
    return (variances.array() > 0.0).all() && variances.allFinite();
}

/// Inverse-variance mean of x and y and the weighted circular mean of theta.
class WeightedPoseMean {
public:
    void add(const goc::BaseEstimate& estimate)
    {
        // Weights are reciprocal variances, so callers must check hasUsableVariances first. With x
        // values 10 and 20 and variances 1 and 4, the weights are 1 and 0.25 and the mean is 15 /
        // 1.25 = 12.
        const Eigen::Vector3d weights = estimate.getVariances().cwiseInverse();
        weightSum += weights;
        xSum += weights.x() * estimate.getX();
        ySum += weights.y() * estimate.getY();
        // Headings are summed as vectors because plain averaging breaks at the wrap: 3.1 and -3.1
        // would average to 0, whereas atan2 of the sums gives a heading of pi.
        sinSum += weights.z() * std::sin(estimate.getTheta());
        cosSum += weights.z() * std::cos(estimate.getTheta());
        ++count;
    }

    // Leaves the output untouched and returns false when nothing was added, which also avoids
    // dividing by a zero weight sum. Pose and time stamp are set here, but no covariance.
    bool writeTo(goc::BaseEstimate& out, std::int64_t timestamp) const
    {
        if (count == 0) {
            return false;
        }
        out.setPose(xSum / weightSum.x(), ySum / weightSum.y(), std::atan2(sinSum, cosSum));
        out.setTimestamp(timestamp);
        return true;
    }

private:
    Eigen::Vector3d weightSum = Eigen::Vector3d::Zero();
    double xSum = 0.0;
    double ySum = 0.0;
    double sinSum = 0.0;
    double cosSum = 0.0;
    int count = 0;
};

}  // namespace input_alignment_detail

using namespace input_alignment_detail;

// Returns the table's end when all nodes are later than t or there are none, so callers must
// compare before dereferencing.
NodeTable::Samples::const_iterator lastNodeAtOrBefore(const NodeTable& nodes, std::int64_t t)
{
    const NodeTable::Samples& table = nodes.getSamples();
    auto it = table.upper_bound(t);
    return it == table.begin() ? table.end() : std::prev(it);
}

NodeTable::Samples::const_iterator nearestNode(const NodeTable& nodes, std::int64_t t)
{
    const NodeTable::Samples& table = nodes.getSamples();
    if (table.empty()) {
        return table.end();
    }
    const auto later = table.lower_bound(t);
    if (later == table.end()) {
        return std::prev(later);
    }
    if (later == table.begin()) {
        return later;
    }
    const auto earlier = std::prev(later);
    // The comparison is strict, so a tie goes to the later node: between nodes at 100 and 200,
    // time 149 gives 100 and time 150 gives 200.
    return saturatingSub(t, earlier->first) < saturatingSub(later->first, t) ? earlier : later;
}

bool resampleOdometry(OdometryBuffers& input, OdometryBuffers& aligned, const NodeTable& nodes)
{
    bool result = false;
    for (std::size_t source = 0; source < input.getNumberOfSources(); ++source) {
        OdometrySourceBuffer* sourceInput = input.getBuffer(source);
        OdometrySourceBuffer* sourceAligned = aligned.getBuffer(source);
        if (sourceAligned == nullptr || sourceInput->empty()) {
            continue;
        }
        const std::int64_t oldestStart = sourceInput->getSamples().begin()->second.getStartTimestamp();
        if (lastNodeAtOrBefore(nodes, oldestStart) == nodes.getSamples().end()) {
            continue;  // no node to start from yet: the input waits for the grid to reach below it
        }
        // The call stands on the left of the `||` so that it runs for this source even when an
        // earlier one has already set the result.
        result = resampleOdometrySource(*sourceInput, *sourceAligned, nodes) || result;
        // The input can go because its tail after the last node is kept in the aligned buffer as a
        // remainder.
        sourceInput->clear();
    }
    return result;
}

// Walks input and nodes together, with `node` and `next` as the current pair of neighbours. With
// nodes at 0, 100 and 200 and input 0 to 60 and 60 to 130, it stores 0 to 100 and the remainder
// 100 to 130. Input 130 to 200 in the next cycle then turns that remainder into 100 to 200.
bool resampleOdometrySource(const OdometrySourceBuffer& inputBuffer, OdometrySourceBuffer& alignedBuffer,
                            const NodeTable& nodeTable)
{
    const OdometrySamples& input = inputBuffer.getSamples();
    OdometrySamples& aligned = alignedBuffer.getSamples();
    const NodeTable::Samples& nodes = nodeTable.getSamples();
    if (input.empty()) {
        return false;
    }
    auto cursor = input.begin();
    const std::int64_t oldestStart = cursor->second.getStartTimestamp();
    auto node = lastNodeAtOrBefore(nodeTable, oldestStart);
    if (node == nodes.end()) {
        return false;
    }
    auto next = std::next(node);
    // Key of the last output before the input. It tells the search below where stored intervals
    // that could follow on begin.
    std::optional<std::int64_t> previousOutput = lastKeyAtOrBefore(aligned, oldestStart);
    bool stored = false;
    while (cursor != input.end()) {
        goc::OdoIvalEstimate accumulator = startAccumulator(node->first, cursor->second, aligned, previousOutput);
        bool inputExhausted = false;
        for (;;) {
            // Past the last node the limit is the largest time, so the accumulator runs on to the
            // end of the input or the next gap.
            const std::int64_t nodeTime = next != nodes.end() ? next->first : kNoNextNode;
            if (advanceToNode(input, cursor, accumulator, nodeTime)) {
                break;
            }
            // The input ended or has a gap: an interval stored earlier may carry on from here.
            const auto following = previousOutput ? aligned.upper_bound(*previousOutput) : aligned.begin();
            // The stored interval has to start exactly where the accumulator ends; otherwise
            // joining them would hide a gap.
            if (following == aligned.end() ||
                following->second.getStartTimestamp() != accumulator.getEndTimestamp()) {
                break;
            }
            goc::appendInterval(following->second, accumulator);
            accumulator.setEndTimestamp(following->second.getEndTimestamp());
            // Removed because its motion is now part of the accumulator, which is stored under its
            // own end time. Keeping both would count the motion twice.
            aligned.erase(following);
            if (cursor == input.end()) {
                inputExhausted = true;
                break;
            }
            // Another round is worthwhile only if the next node is still ahead and the input
            // carries on exactly where the joined interval ended.
            if (!(nodeTime > accumulator.getEndTimestamp() &&
                  cursor->second.getStartTimestamp() == accumulator.getEndTimestamp())) {
                break;
            }
        }
        stored = alignedBuffer.insert(accumulator) || stored;
        previousOutput = accumulator.getEndTimestamp();
        if (inputExhausted) {
            return true;
        }
        // Moves on to the node just reached and past nodes that the input skips. If input resumes
        // at 250 with nodes at 100, 200 and 300, `node` becomes 200 and `next` 300.
        while (cursor != input.end() && next != nodes.end() &&
               (next->first == accumulator.getEndTimestamp() || next->first <= cursor->second.getStartTimestamp())) {
            node = next;
            ++next;
        }
    }
    return stored;
}

// Extends the accumulator through contiguous input up to nodeTime. True means it ends exactly
// there, and the cursor stays on an interval that reaches beyond the node, so its rest goes to the
// next output. False means the input ended or has a gap, with the cursor already on what follows.
// The cursor must point at a valid interval on entry.
bool advanceToNode(const OdometrySamples& input, OdometrySamples::const_iterator& cursor,
                   goc::OdoIvalEstimate& accumulator, std::int64_t nodeTime)
{
    const goc::OdoIvalEstimate& current = cursor->second;
    const std::int64_t currentEnd = current.getEndTimestamp();
    if (nodeTime <= currentEnd) {
        // The length counts from the accumulator's end and not from the interval's start, since an
        // earlier output may have used the first part. For input 60 to 130 and an accumulator at
        // 100, a node at 120 takes 20.
        appendPart(current, saturatingSub(nodeTime, accumulator.getEndTimestamp()), accumulator);
        accumulator.setEndTimestamp(nodeTime);
        if (nodeTime == currentEnd) {
            ++cursor;
        }
        return true;
    }
    appendPart(current, saturatingSub(currentEnd, accumulator.getEndTimestamp()), accumulator);
    accumulator.setEndTimestamp(currentEnd);
    for (;;) {
        const std::int64_t previousEnd = cursor->second.getEndTimestamp();
        ++cursor;
        // Contiguous means equal time stamps: even one microsecond between end and start counts as
        // a gap and ends this accumulator.
        if (cursor == input.end() || cursor->second.getStartTimestamp() != previousEnd) {
            accumulator.setEndTimestamp(previousEnd);
            return false;
        }
        const goc::OdoIvalEstimate& following = cursor->second;
        if (nodeTime <= following.getEndTimestamp()) {
            appendPart(following, saturatingSub(nodeTime, following.getStartTimestamp()), accumulator);
            accumulator.setEndTimestamp(nodeTime);
            if (nodeTime == following.getEndTimestamp()) {
                ++cursor;
            }
            return true;
        }
        // The node lies beyond this interval, so it is appended whole and the loop tries the next
        // one.
        goc::appendInterval(following, accumulator);
        accumulator.setEndTimestamp(following.getEndTimestamp());
    }
}

bool alignAbsolutePoses(AbsPoseBuffers& input, AbsPoseBuffers& aligned, const NodeTable& nodes, std::int32_t mode)
{
    bool result = false;
    for (std::size_t source = 0; source < input.getNumberOfSources(); ++source) {
        AbsPoseSourceBuffer* sourceAligned = aligned.getBuffer(source);
        if (sourceAligned != nullptr) {
            result = alignAbsolutePoseSource(*input.getBuffer(source), *sourceAligned, nodes, mode) || result;
        }
    }
    return result;
}

// Chooses the alignment by mode. Both active modes consume their input, pair interpolation keeping
// the youngest pose, while unknown values behave like kNoAlignment.
bool alignAbsolutePoseSource(AbsPoseSourceBuffer& input, AbsPoseSourceBuffer& aligned, const NodeTable& nodes,
                             std::int32_t mode)
{
    switch (mode) {
    case kPairInterpolation:
        return interpolateAbsolutePoses(input, aligned, nodes);
    case kNearestNode:
        return retimeAbsolutePoses(input, aligned, nodes);
    case kNoAlignment:
    default:
        return false;  // the input poses stay until the input window trims them
    }
}

bool interpolateAbsolutePoses(AbsPoseSourceBuffer& input, AbsPoseSourceBuffer& aligned, const NodeTable& nodes)
{
    AbsPoseSourceBuffer::Samples& poses = input.getSamples();
    // A single pose stays in the input and waits for a partner.
    if (poses.size() < 2) {
        return false;
    }
    auto first = poses.begin();
    // The first pair is not checked for a gap; the limit applies from the second pair on.
    bool result = interpolateAbsolutePosePair(first->second, std::next(first)->second, aligned, nodes);
    const std::int64_t meanPeriod = input.getMeanInterval();
    for (++first; std::next(first) != poses.end(); ++first) {
        const auto following = std::next(first);
        const std::int64_t gap = saturatingSub(following->first, first->first);
        // With a mean period of 100000, a gap of 150000 is still interpolated and one of 150001 is
        // skipped.
        if (static_cast<double>(gap) <= kPairGapFactor * static_cast<double>(meanPeriod) ||
            saturatingSub(gap, meanPeriod) < 1) {
            result = interpolateAbsolutePosePair(first->second, following->second, aligned, nodes) || result;
        }
    }
    poses.erase(poses.begin(), std::prev(poses.end()));  // the youngest starts the next cycle's first pair
    return result;
}

// Gives one pair at most one aligned pose, at the node nearest to the middle of the pair. For
// poses at 100 and 200 and nodes at 120 and 160, the midpoint 150 selects 160, and 120 gets
// nothing from this pair.
bool interpolateAbsolutePosePair(const goc::AbsPoseEstimate& a, const goc::AbsPoseEstimate& b,
                                 AbsPoseSourceBuffer& aligned, const NodeTable& nodes)
{
    const auto node = nearestNode(nodes, timeMidpoint(a.getTimestamp(), b.getTimestamp()));
    if (node == nodes.getSamples().end()) {
        return false;
    }
    const std::int64_t nodeTime = node->first;
    // The nearest node can lie outside the pair, and using it would extrapolate instead of
    // interpolate.
    if (nodeTime < a.getTimestamp() || nodeTime > b.getTimestamp()) {
        return false;
    }
    goc::AbsPoseEstimate atNode;
    goc::interpolatePose(a, b, false, nodeTime, atNode);
    atNode.setTimestamp(nodeTime);
    // One invalid heading is enough to make the interpolated heading unusable.
    atNode.setHeadingValid(a.isHeadingValid() && b.isHeadingValid());
    aligned.insert(atNode);
    return true;
}

bool retimeAbsolutePoses(AbsPoseSourceBuffer& input, AbsPoseSourceBuffer& aligned, const NodeTable& nodes)
{
    for (const auto& [time, pose] : input.getSamples()) {
        const auto node = nearestNode(nodes, time);
        // A pose farther from its nearest node than this limit is dropped for good, because the
        // input is cleared after the loop.
        if (node != nodes.getSamples().end() && timeDistance(node->first, time) <= kMaxNodeDistance_us) {
            goc::AbsPoseEstimate atNode = pose;
            atNode.setTimestamp(node->first);
            aligned.insert(atNode);
        }
    }
    input.clear();
    return false;
}

// Fuses the sources that have an interval for exactly this pair of nodes. Returns false and leaves
// the output alone when none contributes.
bool fuseOdometry(const OdometryBuffers& aligned, std::int64_t start, std::int64_t end, goc::OdoIvalEstimate& out)
{
    WeightedPoseMean mean;
    for (std::size_t source = 0; source < aligned.getNumberOfSources(); ++source) {
        const OdometrySamples& intervals = aligned.getBuffer(source)->getSamples();
        const auto entry = intervals.find(end);
        // The lookup matches just the end, so the start needs its own check: for 100 to 200, a
        // stored interval 120 to 200 covers part of the motion and is left out.
        if (entry != intervals.end() && entry->second.getStartTimestamp() == start &&
            hasUsableVariances(entry->second)) {
            mean.add(entry->second);
        }
    }
    return mean.writeTo(out, end);
}

// Same scheme for poses at one node, with the extra condition that the pose itself is marked
// valid. A source without a pose at exactly this time is skipped.
bool fuseAbsolutePoses(const AbsPoseBuffers& aligned, std::int64_t nodeTime, goc::AbsPoseEstimate& out)
{
    WeightedPoseMean mean;
    for (std::size_t source = 0; source < aligned.getNumberOfSources(); ++source) {
        const AbsPoseSourceBuffer::Samples& poses = aligned.getBuffer(source)->getSamples();
        const auto entry = poses.find(nodeTime);
        if (entry != poses.end() && entry->second.isValid() && hasUsableVariances(entry->second)) {
            mean.add(entry->second);
        }
    }
    return mean.writeTo(out, nodeTime);
}

}  // namespace goc::lib
