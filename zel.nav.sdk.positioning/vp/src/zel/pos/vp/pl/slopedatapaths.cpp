// Slope-data evaluator: the map height paths of the road candidates, their branches and
// winners, and the comparison of the measured profile with a path.
#include "zel/pos/vp/pl/slopedataeval.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "zel/pos/vp/vpplsegment.h"

namespace {

// Keeps up to ten path hypotheses, each a ring of map height samples along connected links, and
// scores them against the measured profile. In each cycle a road candidate extends the path
// already on its link, else a path on a neighbouring link, which splits when several roads
// continue it. Paths that no road continued are removed, then the lighter ones among those that
// ended on the same link, and the winners are picked from the rest. The paths share one cursor and
// sample count, which advance once per cycle after the candidates are processed.
constexpr double kInvalidHeight = -1000000.0;
constexpr double kAlignRatio = 0.15;
constexpr double kAlignDistance = 50.0;  // cm
constexpr int32_t kHoldOffCycles = 10;
constexpr double kHoldTypeDistance = 5000.0;  // cm
constexpr double kFlatScore = 0.5;
constexpr double kNoRms = 10000.0;
constexpr int32_t kMaxWindow = 9;

bool isSlopeType(int8_t i8Type)
{
    return i8Type == 1 || i8Type == 2;
}

// The sum over the pairs (p((a + k) mod n), e((s + k) mod n)); false when the rings differ.
template <class F>
bool forEachPair(const SlopeProfile& p, const SlopePath& e, int32_t a, int32_t s, F f)
{
    // Both rings must have the same length, and a and s must not be negative, as they are
    // converted to unsigned. Heights are taken relative to each ring's reference, so a constant
    // offset between measurement and map does not matter. Empty rings also return true without a
    // call of f, which is why callers test for them.
    const size_t n = p.samples.size();
    if (n != e.samples.size()) {
        return false;
    }
    for (size_t k = 0; k < n; ++k) {
        const double g = p.samples[(static_cast<size_t>(a) + k) % n].cumulativeHeight - p.reference;
        const double h = e.samples[(static_cast<size_t>(s) + k) % n].cumulativeHeight - e.reference;
        f(g, h);
    }
    return true;
}

// An odd width gives a middle position, so the shifts reach equally far to both sides.
bool isWindowAllowed(const SlopeProfile& p, const SlopePath& e, int32_t w)
{
    return w >= 1 && w <= kMaxWindow && w % 2 == 1 && p.samples.size() == e.samples.size();
}

}  // namespace

SlopePathSample SlopeDataEval::makePathSample(const PLOutCandidate& candidate) const
{
    SlopePathSample sample;
    const double dHeight = candidate.slot.mapRelativeHeight;
    // The marker is compared exactly. An unknown height is stored as 0.0 with valid down, so the
    // marker itself does not get into the height sums.
    sample.valid = dHeight != kInvalidHeight;
    sample.mapHeight = sample.valid ? dHeight : 0.0;
    sample.candidate = candidate;
    PLSubSeg* pLast = nullptr;
    if (candidate.segment != nullptr && vpPLSegGetSubSeg(candidate.segment, -1, &pLast)) {
        // The gain along the direction of travel.
        sample.linkHeightGain = candidate.Direction == 1 ? -pLast->height : pLast->height;
    }
    sample.elevationType = static_cast<int8_t>(candidate.slot.gradeType);
    return sample;
}

// Selector 0 asks for the links at node 1 and 1 for those at node 2; another value, such as an
// unknown direction, gives an empty list. A link missing from the cache is asked from the segment
// directly.
SuccessorInfoList SlopeDataEval::neighbourLinks(const SlopePathSample& sample, int32_t i32Selector,
                                                bool bUseCache) const
{
    const PLSegment* pSegment = sample.candidate.segment;
    if (pSegment == nullptr || (i32Selector != 0 && i32Selector != 1)) {
        return {};
    }
    if (bUseCache) {
        const auto it = m_NeighbourCache.find(vpHeightEvalSegmentId(*pSegment));
        if (it != m_NeighbourCache.end()) {
            return i32Selector == 0 ? it->second.node1Neighbours : it->second.node2Neighbours;
        }
    }
    return vpPLSegGetSlotList(pSegment, i32Selector);
}

// The cursor is the position written next, so the latest sample sits one before it, or at the end
// of the ring when the cursor has wrapped to 0. While updatePaths handles the roads the cursor
// stands still, so this still gives the sample of the previous cycle even for a path already
// extended.
SlopePathSample* SlopeDataEval::latestSample(SlopePath& path)
{
    const auto n = static_cast<int32_t>(path.samples.size());
    if (m_i32Cursor == 0) {
        return n > 0 ? &path.samples.back() : nullptr;
    }
    return n >= m_i32Cursor ? &path.samples[static_cast<size_t>(m_i32Cursor - 1)] : nullptr;
}

// Continues the paths with this cycle's roads or, when no samples exist, starts one path per road.
// A road is tried on its own link first, then from the links behind it, and from those ahead only
// if both fail.
void SlopeDataEval::updatePaths(const Candidates& roads)
{
    if (roads.size() < 2) {
        clearEntries();
        return;
    }
    for (SlopePath& path : m_Paths) {
        path.updated = false;
    }
    advanceHoldOff();

    std::vector<SlopePath> newPaths;
    for (const PLOutCandidate* c : roads) {
        SlopePathSample sample = makePathSample(*c);
        if (m_i32SampleCount != 0) {
            const SuccessorInfoList behind = neighbourLinks(sample, c->Direction, true);
            if (!extendSameLink(c->segmentID, sample, newPaths) &&
                !extendFromNeighbours(c->segmentID, behind, sample, newPaths)) {
                const SuccessorInfoList ahead = neighbourLinks(sample, c->Direction != 1 ? 1 : 0, false);
                (void)extendFromNeighbours(c->segmentID, ahead, sample, newPaths);
            }
        } else {
            SlopePath path;
            sample.cumulativeHeight = 0.0;
            path.samples.push_back(sample);
            path.updated = true;
            newPaths.push_back(std::move(path));
        }
    }

    // Moved once for all paths and only after the last road: moved earlier, latestSample would
    // point at the sample being written. The new paths join afterwards too, so that a branch made
    // in this cycle is not extended again by the next road.
    m_i32Cursor = (m_i32Cursor + 1) % VP_SLOPE_RING_SIZE;
    m_i32SampleCount = std::min(m_i32SampleCount + 1, VP_SLOPE_RING_SIZE);
    for (SlopePath& path : newPaths) {
        addPath(std::move(path));
    }

    // Going backwards keeps the positions still to be visited valid after a removal.
    for (int32_t i = static_cast<int32_t>(m_Paths.size()) - 1; i >= 0; --i) {
        if (!m_Paths[static_cast<size_t>(i)].updated) {
            removePath(i);
        }
    }
    const int32_t c = latestIndex();
    double w = 0.0;
    for (const SlopePath& path : m_Paths) {
        if (c >= 0 && c < static_cast<int32_t>(path.samples.size())) {
            w = std::max(w, path.weight);
        }
    }
    // Duplicates go first because updateWinners compares the number of winners with the number of
    // paths left. The largest weight stays right, as the heaviest path on a link is the one kept.
    removeDuplicates(c);
    updateWinners(w);

    if (m_Paths.empty()) {
        clearEntries();
        return;
    }
    for (SlopePath& path : m_Paths) {
        path.branched = false;
    }
    // A single path has no rival. Clearing it sets the sample count to zero, and the next cycle
    // with two roads starts afresh.
    if (m_Paths.size() == 1) {
        clearEntries();
    }
}

void SlopeDataEval::removeDuplicates(int32_t c)
{
    std::vector<size_t> order(m_Paths.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // The heaviest path on a link is seen first and survives; with equal weights the earlier one
    // does. For weights 0.2 and 0.7 on the same link, the second path stays. Removal waits for the
    // second loop because the order holds positions in m_Paths.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return m_Paths[a].weight > m_Paths[b].weight; });
    std::set<VPDBId> seen;
    for (size_t i : order) {
        SlopePath& path = m_Paths[i];
        path.duplicate = false;
        if (c < 0 || c >= static_cast<int32_t>(path.samples.size())) {
            continue;
        }
        const VPDBId& link = path.samples[static_cast<size_t>(c)].candidate.segmentID;
        path.duplicate = !seen.insert(link).second;
    }
    for (int32_t i = static_cast<int32_t>(m_Paths.size()) - 1; i >= 0; --i) {
        if (m_Paths[static_cast<size_t>(i)].duplicate) {
            removePath(i);
        }
    }
}

bool SlopeDataEval::extendSameLink(const VPDBId& link, SlopePathSample& sample, std::vector<SlopePath>&)
{
    bool bAny = false;
    for (SlopePath& path : m_Paths) {
        const SlopePathSample* pLatest = latestSample(path);
        if (pLatest == nullptr || pLatest->candidate.segmentID != link) {
            continue;
        }
        // Set even when the path already has its sample, so that updatePaths does not go on to
        // look for neighbours.
        bAny = true;
        // Without a map height of its own the sample repeats the last one on this link, which
        // avoids a false jump to 0.
        if (!sample.valid) {
            sample.mapHeight = pLatest->mapHeight;
        }
        if (!path.updated) {
            (void)path.addSample(sample, m_i32Cursor);
        }
    }
    return bAny;
}

// Called when a path leaves a link, to make up for the stretch between its last sample and the
// link end. The sample moves if the gap is under 15 percent of the larger height or under 50 cm.
// With height 900 and gain 1000 the gap is 100, a ratio of 0.1, and both running heights rise by
// 100; with 600 the ratio is 0.4 and nothing changes. A second call finds no gap and does nothing.
void SlopeDataEval::alignWithLinkEnd(SlopePath& path, SlopePathSample& sample)
{
    const double h = sample.mapHeight;
    const double g = sample.linkHeightGain;
    if (std::fabs(g - h) <= VP_HEIGHT_EVAL_EPSILON) {
        return;
    }
    const double d = g - h;
    const double dLarger = std::fabs(g) >= std::fabs(h) ? g : h;
    const double r = std::fabs(dLarger) > VP_HEIGHT_EVAL_EPSILON ? d / dLarger : 1.0;
    if (std::fabs(r) < kAlignRatio || std::fabs(d) < kAlignDistance) {
        sample.mapHeight = g;
        sample.cumulativeHeight += d;
        path.cumulativeHeight += d;
    }
}

bool SlopeDataEval::extendFromNeighbours(const VPDBId& link, const SuccessorInfoList& neighbours,
                                         SlopePathSample& sample, std::vector<SlopePath>& newPaths)
{
    bool bAny = false;
    for (const SuccessorInfo& r : neighbours) {
        if (r.linkId == link) {
            continue;
        }
        for (SlopePath& path : m_Paths) {
            SlopePathSample* pLatest = latestSample(path);
            if (pLatest == nullptr || pLatest->candidate.segmentID != r.linkId) {
                continue;
            }
            bAny = true;
            alignWithLinkEnd(path, *pLatest);
            // The first road that continues a path takes the path itself; each further one gets a
            // copy with the shared history. At a fork from A to B and C, B extends the path and C
            // the copy. The first split in a cycle starts the hold-off on both.
            if (path.updated) {
                SlopePath copy = path;
                copy.updated = false;
                if (copy.addSample(sample, m_i32Cursor) && !path.branched) {
                    path.branched = true;
                    copy.branched = true;
                    path.holdOff = 1;
                    copy.holdOff = 1;
                }
                newPaths.push_back(std::move(copy));
            } else {
                (void)path.addSample(sample, m_i32Cursor);
            }
        }
    }
    return bAny;
}

// The number is used up even when the list is full and the path is dropped. Winners are stored by
// this id, not by position, so they stay right when paths are removed.
void SlopeDataEval::addPath(SlopePath path)
{
    ++m_i32PathCounter;
    path.id = m_i32PathCounter % 1000000;
    if (static_cast<int32_t>(m_Paths.size()) < VP_SLOPE_MAX_PATHS) {
        m_Paths.push_back(std::move(path));
    }
}

void SlopeDataEval::removePath(int32_t i32Index)
{
    if (i32Index < 0 || i32Index >= static_cast<int32_t>(m_Paths.size())) {
        return;
    }
    // The winner entry must go first, while the id can still be read; updateWinners counts on
    // m_Winners holding present paths only.
    m_Winners.erase(m_Paths[static_cast<size_t>(i32Index)].id);
    m_Paths.erase(m_Paths.begin() + i32Index);
}

void SlopeDataEval::restartPaths()
{
    for (SlopePath& path : m_Paths) {
        path.updated = false;
        const SlopePathSample* pLatest = latestSample(path);
        if (pLatest != nullptr) {
            // A copy is needed because the pointer leads into the vector that is reassigned below.
            SlopePathSample kept = *pLatest;
            kept.cumulativeHeight = 0.0;
            // With gain and height equal, alignWithLinkEnd leaves this sample alone if the path
            // moves to another link next.
            kept.linkHeightGain = kept.mapHeight;
            path.samples.assign(1, kept);
        } else {
            path.samples.clear();
        }
        path.cumulativeHeight = 0.0;
        path.reference = 0.0;
    }
    // One kept sample at position 0 means that the next one goes to position 1 in all paths.
    m_i32SampleCount = 1;
    m_i32Cursor = 1;
}

void SlopeDataEval::holdElevationType()
{
    if (m_i32SampleCount <= 1) {
        return;
    }
    const int32_t c = latestIndex();
    const int32_t b = previousIndex();
    if (c < 0 || b < 0 || c >= static_cast<int32_t>(m_Profile.samples.size())) {
        return;
    }
    for (SlopePath& path : m_Paths) {
        const auto n = static_cast<int32_t>(path.samples.size());
        if (path.branched || b >= n || c >= n) {
            continue;
        }
        const int8_t i8Before = path.samples[static_cast<size_t>(b)].elevationType;
        SlopePathSample& latest = path.samples[static_cast<size_t>(c)];
        if (!isSlopeType(i8Before) || isSlopeType(latest.elevationType)) {
            continue;
        }
        // Bridges short gaps in the slope type. With steps of 1000 cm the type is held for five
        // cycles; in the sixth the distance has reached 5000, the sample keeps its own type and
        // the distance starts over.
        if (path.holdDistance < kHoldTypeDistance) {
            latest.elevationType = i8Before;
            path.holdDistance += m_Profile.samples[static_cast<size_t>(c)].stepDistance;
        } else {
            path.holdDistance = 0.0;
        }
    }
}

void SlopeDataEval::advanceHoldOff()
{
    for (SlopePath& path : m_Paths) {
        if (path.holdOff > 0) {
            // A hold-off started at 1 climbs to 9 and returns to 0 on the ninth call.
            path.holdOff = path.holdOff + 1 >= kHoldOffCycles ? 0 : path.holdOff + 1;
        }
    }
}

void SlopeDataEval::updateWinners(double dLargestWeight)
{
    if (dLargestWeight > VP_HEIGHT_EVAL_EPSILON) {
        for (const SlopePath& path : m_Paths) {
            if (std::fabs(path.weight - dLargestWeight) <= VP_HEIGHT_EVAL_EPSILON) {
                m_Winners.insert(path.id);
            } else {
                m_Winners.erase(path.id);
            }
        }
    }
    // If all paths win, none stands out, so the set is emptied. Weights 0.6, 0.6, 0.3 give two
    // winners; three times 0.6 gives none. With no weight above the epsilon the earlier winners
    // stay.
    if (m_Winners.size() == m_Paths.size()) {
        m_Winners.clear();
    }
}

int32_t SlopeDataEval::findPathOfCandidate(const PLOutCandidate& candidate) const
{
    const int32_t c = latestIndex();
    for (size_t i = 0; i < m_Paths.size(); ++i) {
        const SlopePath& path = m_Paths[i];
        if (c < 0 || c >= static_cast<int32_t>(path.samples.size())) {
            continue;
        }
        const PLOutCandidate& taken = path.samples[static_cast<size_t>(c)].candidate;
        if (taken.Probability == candidate.Probability && taken.slot.slotId == candidate.slot.slotId) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

bool SlopeDataEval::hasSlopeDataAt(const PLOutCandidate& candidate) const
{
    const int32_t i = findPathOfCandidate(candidate);
    if (i < 0) {
        return false;
    }
    // A found path has a sample at the latest index, so the access needs no further range check.
    const PLSegment* pSegment = m_Paths[static_cast<size_t>(i)].samples[static_cast<size_t>(latestIndex())].candidate.segment;
    return pSegment != nullptr && pSegment->hasSlopeData != 0;
}

bool SlopeDataEval::elevationTypeAt(const PLOutCandidate& candidate) const
{
    const int32_t i = findPathOfCandidate(candidate);
    return i >= 0 && m_Paths[static_cast<size_t>(i)].samples[static_cast<size_t>(latestIndex())].elevationType != 0;
}

double SlopeDataEval::profileCorrelation(const SlopeProfile& p, const SlopePath& e, int32_t a, int32_t s)
{
    double gg = 0.0;
    double hh = 0.0;
    double gh = 0.0;
    if (!forEachPair(p, e, a, s, [&](double g, double h) {
            gg += g * g;
            hh += h * h;
            gh += g * h;
        })) {
        return 0.0;
    }
    // If either profile is flat the correlation is undefined. The score is then 0.5, the same as
    // for a correlation of 0, so it speaks neither for nor against the path.
    if (p.samples.empty() || gg * hh <= VP_HEIGHT_EVAL_EPSILON) {
        return kFlatScore;
    }
    const double r = gh / std::sqrt(gg * hh);
    if (r > 1.0) {
        return 1.0;
    }
    if (r < -1.0) {
        return 0.0;
    }
    // Maps -1..1 to 0..1, so a correlation of 0.6 scores 0.8. The limits above catch rounding just
    // outside that range.
    return (r + 1.0) * 0.5;
}

double SlopeDataEval::profileRms(const SlopeProfile& p, const SlopePath& e, int32_t a, int32_t s)
{
    double dSum = 0.0;
    if (!forEachPair(p, e, a, s, [&](double g, double h) { dSum += (g - h) * (g - h); }) || p.samples.empty()) {
        return -1.0;
    }
    return std::sqrt(dSum / static_cast<double>(p.samples.size()));
}

double SlopeDataEval::bestCorrelation(const SlopeProfile& p, const SlopePath& e, int32_t w, int32_t* pShift)
{
    double dBest = -1.0;
    int32_t i32Shift = -1;
    if (isWindowAllowed(p, e, w)) {
        // The profile start stays at the middle of the window while the path start runs through
        // it. For a width of 5, a is 2 and s goes from 0 to 4, which shifts the path by -2 to +2
        // samples.
        const int32_t a = w / 2;
        for (int32_t s = 0; s < w; ++s) {
            const double dScore = profileCorrelation(p, e, a, s);
            if (i32Shift < 0 || dScore > dBest + VP_HEIGHT_EVAL_EPSILON) {
                dBest = dScore;
                i32Shift = s;
            }
        }
    }
    if (pShift != nullptr) {
        *pShift = i32Shift;
    }
    return dBest;
}

double SlopeDataEval::bestRms(const SlopeProfile& p, const SlopePath& e, int32_t w, int32_t* pShift)
{
    double dBest = kNoRms;
    int32_t i32Shift = -1;
    if (isWindowAllowed(p, e, w)) {
        const int32_t a = w / 2;
        for (int32_t s = 0; s < w; ++s) {
            const double dRms = profileRms(p, e, a, s);
            // A later shift must be better by more than the epsilon, so among equal results the
            // smallest index is reported.
            if (dRms < dBest - VP_HEIGHT_EVAL_EPSILON) {
                dBest = dRms;
                i32Shift = s;
            }
        }
    }
    if (pShift != nullptr) {
        *pShift = i32Shift;
    }
    return dBest;
}
