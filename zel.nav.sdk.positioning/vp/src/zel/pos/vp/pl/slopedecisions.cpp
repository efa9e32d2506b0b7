// Slope-data evaluator: the elevation-class and profile-match deciders and the network searches
// towards elevated and plain links.
#include "zel/pos/vp/pl/slopedataeval.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/pl/elevatedroadsearch.h"
#include "zel/pos/vp/vpplsegment.h"

using zel::nav::middleware::interface::types::routing::GlobalIntersectionId;

namespace {

constexpr double kEps = VP_HEIGHT_EVAL_EPSILON;
// Depth 2 covers the links at the node ahead and, through those of link type 1, the links at the
// node after it.
constexpr int32_t kReachDepth = 2;

// The slope and height limits of a run, with and without an elevated link in reach.
struct RunLimits {
    double slope;   // degrees
    double height;  // cm
};
// The limits are wider with an elevated link in reach: a run height of 400 cm passes the plain
// limit of 370 but not the elevated one of 500.
constexpr RunLimits kElevatedLimits{2.5, 500.0};
constexpr RunLimits kPlainLimits{1.6, 370.0};

constexpr double kRunSlopeDistance = 1800.0;  // cm: a longer run gives the measured slope
constexpr double kLevelSlope = 0.6;           // degrees
constexpr double kWindowMin = 10000.0;        // cm
constexpr double kWindowMax = 35000.0;        // cm
constexpr double kRunHeightKept = 0.01;       // cm
constexpr double kLevelHeight = 250.0;        // cm
constexpr int32_t kSlopeRunCycles = 5;
constexpr double kChosenWeight = 0.95;
constexpr double kOtherWeight = 0.5;

// Run kinds.
constexpr uint8_t kRunLevel = 0;
constexpr uint8_t kRunClimb = 1;
constexpr uint8_t kRunDescend = 2;
constexpr uint8_t kRunLevelType3 = 3;

constexpr double kSpreadMin = 300.0;          // cm
constexpr double kSpreadMinDecided = 350.0;   // cm
constexpr double kScoreCap = 0.985;
constexpr int32_t kCorrelationWindow = 3;
constexpr double kRmsStart = 1000000.0;
constexpr int32_t kMinSamples = 10;
constexpr double kRmsMax = 200.0;             // cm
constexpr double kScoreMin = 85.0;            // per cent
constexpr int32_t kMarginMin = 28;
constexpr double kSecondRmsMin = 135.0;       // cm
constexpr int32_t kStreakDecides = 2;

// The slope a run stands for: the slope measured at the sample, that of a run long enough to give
// its own, or the limit once the run's height has passed the limit's height.
double runSlope(const SlopeProfile& profile, double dMeasured, const RunLimits& limits)
{
    // The later sources override the earlier ones. A run of 100 cm height over 2000 cm gives
    // atan(0.05), about 2.86 degrees; at 1800 cm or less the measured slope stays.
    double s = dMeasured;
    const double dRunHeight = profile.runHeight;
    const double dRunDistance = profile.runDistance;
    if (std::fabs(dRunHeight) > kEps && std::fabs(dRunDistance) > kEps && dRunDistance > kRunSlopeDistance) {
        s = std::atan(dRunHeight / dRunDistance) * 180.0 / VP_PI;
    }
    // Height outranks the average slope: 380 cm over 20000 cm is only about 1.09 degrees, yet with
    // the plain limits the result is 1.6. stepElevationRun must be given the slope limit of the
    // same RunLimits, or this substitute would not count as sloped.
    if (dRunHeight < -limits.height - kEps) {
        s = -limits.slope;
    } else if (dRunHeight > limits.height + kEps) {
        s = limits.slope;
    }
    return s;
}

// The spread of the paths' height changes since their reference, cm.
double heightChangeSpread(const std::vector<SlopePath>& paths)
{
    // Changes of 420 and 60 cm give a spread of 360. An empty list would give -20000000, so
    // decideProfileMatch turns one away before it calls.
    double dLargest = -10000000.0;
    double dSmallest = 10000000.0;
    for (const SlopePath& path : paths) {
        const double dChange = path.cumulativeHeight - path.reference;
        dLargest = std::max(dLargest, dChange);
        dSmallest = std::min(dSmallest, dChange);
    }
    return dLargest - dSmallest;
}

// How the paths compare with the measured profile: the paths of the best score, the two smallest
// differences and the path of the smallest.
struct ProfileScores {
    std::set<size_t> bestScored;
    double dBestScore = 0.0;
    double dSmallestRms = kRmsStart;
    double dSecondRms = kRmsStart;
    size_t winner = 0;
};

// Ranks the paths twice in one pass, by correlation and by RMS, because decideProfileMatch accepts
// the path of the smallest RMS only if it is also among the best scored.
ProfileScores scorePaths(const SlopeProfile& profile, const std::vector<SlopePath>& paths)
{
    ProfileScores scores;
    for (size_t i = 0; i < paths.size(); ++i) {
        double h = SlopeDataEval::bestCorrelation(profile, paths[i], kCorrelationWindow);
        // The cap makes near-perfect scores equal: 0.99 and 0.986 both become 0.985, so both paths
        // stay in bestScored and the RMS has to tell them apart.
        if (h >= kScoreCap - kEps) {
            h = kScoreCap;
        }
        // A clearly better score empties the set first, while one within kEps of the best joins
        // it. As the best starts at 0, a path scoring below -kEps is left out and the set can stay
        // empty.
        if (h > scores.dBestScore + kEps) {
            scores.bestScored.clear();
        }
        if (h > scores.dBestScore - kEps) {
            scores.bestScored.insert(i);
            scores.dBestScore = h;
        }
        const double r = SlopeDataEval::bestRms(profile, paths[i], kCorrelationWindow);
        // The old smallest value moves down to second place before it is replaced. RMS values of
        // 180, 120 and 150 end as 120 and 150 with winner 1. On equal values the earlier path
        // stays the winner and the margin becomes 0.
        if (r < scores.dSmallestRms) {
            scores.dSecondRms = scores.dSmallestRms;
            scores.dSmallestRms = r;
            scores.winner = i;
        } else if (r < scores.dSecondRms) {
            scores.dSecondRms = r;
        }
    }
    return scores;
}

}  // namespace

// The paths by the elevation type of their sample at the latest index, and whether a link of one
// of them is elevated or reaches an elevated link.
struct SlopeDataEval::ElevationGroups {
    // Indexed by elevation type 0 to 3, holding indices into m_Paths. A listed path has a sample
    // at the latest index, which weightChosenPaths relies on.
    std::array<std::vector<size_t>, 4> paths;
    bool bElevatedReach = false;
};

// Groups the paths at the latest ring index, reduces the profile to one slope and lets
// stepElevationRun count the cycles that agree. A completed run names the paths that
// weightChosenPaths then favours. The outcome is left in members; the return value is 0 on each
// way out.
int32_t SlopeDataEval::decideElevationClass(IHeightEvalContext& context)
{
    const int32_t i32EntryCycles = m_i32RunCycles;
    const int32_t c = latestIndex();
    if (c < 0 || c >= static_cast<int32_t>(m_Profile.samples.size())) {
        if (m_i32RunCycles >= 2) {
            m_i32RunCycles = 0;
            m_dRunDistance = 0.0;
        }
        return 0;
    }
    ElevationGroups groups;
    groupPathsByElevation(context, c, groups);
    // With no path of type 1 to 3 the height run starts over. This has to come before runSlope,
    // which would otherwise judge by the old run instead of the slope measured at this sample.
    if (groups.paths[1].empty() && groups.paths[2].empty() && groups.paths[3].empty()) {
        m_Profile.runDistance = 0.0;
        m_Profile.runHeight = 0.0;
    }
    const RunLimits& limits = groups.bElevatedReach ? kElevatedLimits : kPlainLimits;

    const SlopeProfileSample& measured = m_Profile.samples[static_cast<size_t>(c)];
    m_dWindowDistance += measured.stepDistance;
    m_dMeasuredSlope = runSlope(m_Profile, measured.slopeAngle, limits);

    std::vector<size_t> chosen;
    const PLOutCandidate* pFirst = vpHeightEvalCandidate(context.candidates(), 1);
    const bool o = measured.valid && pFirst != nullptr && elevationTypeAt(*pFirst);
    if (stepElevationRun(groups, o, measured.stepDistance, limits.slope, chosen)) {
        weightChosenPaths(chosen, groups.bElevatedReach, c);
    }

    // A cycle that left the count as it was did not support the run, so a run of two or more
    // cycles is dropped. A run restarted from 4 to 1 differs from the entry value and stays.
    if (m_i32RunCycles == i32EntryCycles && m_i32RunCycles >= 2) {
        m_i32RunCycles = 0;
        m_dRunDistance = 0.0;
    }
    return 0;
}

void SlopeDataEval::groupPathsByElevation(IHeightEvalContext& context, int32_t c, ElevationGroups& groups)
{
    for (size_t i = 0; i < m_Paths.size(); ++i) {
        const SlopePath& path = m_Paths[i];
        // A path with fewer samples than the index has none for this cycle, so it joins no group
        // and its link is not searched.
        if (c >= static_cast<int32_t>(path.samples.size())) {
            continue;
        }
        const SlopePathSample& sample = path.samples[static_cast<size_t>(c)];
        if (sample.elevationType >= 0 && sample.elevationType <= 3) {
            groups.paths[static_cast<size_t>(sample.elevationType)].push_back(i);
        }
        const PLSegment* pSegment = sample.candidate.segment;
        // The network is searched only until one path has an elevated link or reaches one, since a
        // single find selects the limits for the whole cycle.
        if (!groups.bElevatedReach && pSegment != nullptr) {
            groups.bElevatedReach = pSegment->elevationType3 != 0 ||
                                    reachesElevated(context, pSegment, sample.candidate.Direction, kReachDepth);
        }
    }
}

// Picks the one kind of run this cycle can support. On false, chosen stays empty; where the count
// was not touched either, decideElevationClass then drops a run of two or more cycles.
bool SlopeDataEval::stepElevationRun(const ElevationGroups& groups, bool bOnElevationData, double l,
                                     double dSlopeLimit, std::vector<size_t>& chosen)
{
    const std::array<std::vector<size_t>, 4>& g = groups.paths;
    const double s = m_dMeasuredSlope;
    if (!bOnElevationData) {
        m_dWindowDistance = 0.0;
        return false;
    }
    // Without a path of type 1 or 2 there is no slope left to tell apart, so a level run may close
    // early, whatever the window distance.
    if (g[1].empty() && g[2].empty()) {
        return closeLevelRun(groups, chosen);
    }
    // Runs count only strictly between 10000 and 35000 cm of window. Outside, a gathered height is
    // forgotten but set to 0.01 cm rather than 0, so it does not look like a run that never began.
    if (m_dWindowDistance <= kWindowMin || m_dWindowDistance >= kWindowMax) {
        m_Profile.runHeight = m_Profile.runHeight != 0.0 ? kRunHeightKept : 0.0;
        return false;
    }
    // The tolerance lets the exact limit returned by runSlope pass. Steepness alone is not enough:
    // type 1 paths need a positive slope and type 2 paths a negative one, else the cycle supports
    // nothing.
    if (std::fabs(s) >= dSlopeLimit - kEps) {
        if (!g[1].empty() && s > 0.0) {
            return countSlopedRun(kRunClimb, g[1], l, chosen);
        }
        if (!g[2].empty() && s < 0.0) {
            return countSlopedRun(kRunDescend, g[2], l, chosen);
        }
        return false;
    }
    // A slope between 0.6 degrees and the limit, such as 1.0 against 1.6, counts neither as sloped
    // nor as flat. Once the class is decided, flat runs no longer count here, while sloped runs
    // above still do.
    if (std::fabs(s) >= kLevelSlope || m_Profile.runHeight >= kLevelHeight ||
        m_Profile.cumulativeHeight >= kLevelHeight || m_bElevationClassDecided) {
        return false;
    }
    return countFlatRun(groups, l, chosen);
}

bool SlopeDataEval::closeLevelRun(const ElevationGroups& groups, std::vector<size_t>& chosen)
{
    // Six cycles of 2000 cm, 12000 cm in all, are enough here, where countFlatRun wants at least
    // nine cycles and more than 20000 cm. A refusal leaves the count alone, so the caller drops
    // the run.
    if (m_i32RunCycles < 6 || m_dRunDistance <= 10000.0 || std::fabs(m_dMeasuredSlope) >= kLevelSlope ||
        m_ui8RunKind == kRunClimb || m_ui8RunKind == kRunDescend) {
        m_dWindowDistance = 0.0;
        return false;
    }
    const int32_t b = previousIndex();
    std::vector<size_t> paths;
    if (m_ui8RunKind == kRunLevel) {
        // A type 0 path that was of type 1 or 2 one sample earlier has only just left the slope
        // and is not taken as level. A path without that earlier sample is left out too.
        for (size_t i : groups.paths[0]) {
            const SlopePath& path = m_Paths[i];
            if (b >= 0 && b < static_cast<int32_t>(path.samples.size()) &&
                !(path.samples[static_cast<size_t>(b)].elevationType == 1 ||
                  path.samples[static_cast<size_t>(b)].elevationType == 2)) {
                paths.push_back(i);
            }
        }
    } else {
        paths = groups.paths[3];
    }
    endElevationRun(paths, chosen);
    m_dWindowDistance = 0.0;
    return true;
}

bool SlopeDataEval::countSlopedRun(uint8_t ui8Kind, const std::vector<size_t>& paths, double l,
                                   std::vector<size_t>& chosen)
{
    // A change of kind restarts at 1, not 0, because this cycle already belongs to the new run:
    // four climbing cycles followed by a descending one leave a descending run of length 1.
    if (m_i32RunCycles > 0 && m_ui8RunKind != ui8Kind) {
        m_i32RunCycles = 1;
        m_ui8RunKind = ui8Kind;
        m_dRunDistance = l;
        return false;
    }
    ++m_i32RunCycles;
    m_dRunDistance += l;
    m_ui8RunKind = ui8Kind;
    if (m_i32RunCycles != kSlopeRunCycles) {
        return false;
    }
    endElevationRun(paths, chosen);
    return true;
}

bool SlopeDataEval::countFlatRun(const ElevationGroups& groups, double l, std::vector<size_t>& chosen)
{
    const size_t k0 = groups.paths[0].size();
    const size_t k3 = groups.paths[3].size();
    // Type 3 paths beside at most one of type 0 make a type 3 run, type 0 paths alone a level run.
    // Type 3 beside two or more of type 0 is ambiguous and counts for neither.
    if (k3 >= 1 && k0 <= 1) {
        // A level run does not carry over into a type 3 run. The reverse differs: the level branch
        // resets only after a climb or descent and lets a short type 3 run continue with its
        // count.
        if (m_i32RunCycles > 0 && m_ui8RunKind != kRunLevelType3) {
            m_i32RunCycles = 0;
            m_dRunDistance = 0.0;
        }
        ++m_i32RunCycles;
        m_dRunDistance += l;
        m_ui8RunKind = kRunLevelType3;
        if (m_i32RunCycles >= 10 && m_dRunDistance > 15000.0 && m_dWindowDistance > 25000.0) {
            endElevationRun(groups.paths[3], chosen);
            return true;
        }
    } else if (k0 > 0 && k3 == 0) {
        if (m_i32RunCycles > 0 && (m_ui8RunKind == kRunClimb || m_ui8RunKind == kRunDescend)) {
            m_i32RunCycles = 0;
            m_dRunDistance = 0.0;
        }
        // A long type 3 run turns level with partial credit. After seven cycles and 16000 cm, a
        // level cycle of 2000 cm gives count 10, 13001 cm and a window of 12001 cm, still above
        // kWindowMin. Seven more such cycles take the window to 26001 cm and decide.
        if (m_i32RunCycles > 5 && m_dRunDistance > 15000.0 && m_ui8RunKind == kRunLevelType3) {
            m_i32RunCycles = 9;
            m_dRunDistance = 11001.0;
            m_dWindowDistance = 12001.0;
        }
        ++m_i32RunCycles;
        m_ui8RunKind = kRunLevel;
        m_dRunDistance += l;
        if (m_i32RunCycles > 8 && m_dRunDistance > 20000.0 && m_dWindowDistance > 25000.0) {
            endElevationRun(groups.paths[0], chosen);
            return true;
        }
    }
    return false;
}

// The counters return to zero together with the decision, so the next one needs a full new run.
// The window distance is not touched here; closeLevelRun clears it itself.
void SlopeDataEval::endElevationRun(const std::vector<size_t>& paths, std::vector<size_t>& chosen)
{
    m_bElevationClassDecided = true;
    chosen = paths;
    m_i32RunCycles = 0;
    m_ui8RunKind = kRunLevel;
    m_dRunDistance = 0.0;
}

void SlopeDataEval::weightChosenPaths(const std::vector<size_t>& chosen, bool bElevatedReach, int32_t c)
{
    const bool bDropped = bElevatedReach && std::any_of(chosen.begin(), chosen.end(), [&](size_t i) {
                              const PLSegment* pSegment = m_Paths[i].samples[static_cast<size_t>(c)].candidate.segment;
                              return pSegment == nullptr || pSegment->isType1 == 0;
                          });
    // Near an elevated link the choice stands only if each chosen path is on a link of link type
    // 1. Otherwise the flag set by endElevationRun is taken back and the weights stay; the run
    // must build up again from zero.
    if (bDropped) {
        m_bElevationClassDecided = false;
        return;
    }
    // An empty choice also gets here and gives each path 0.5.
    for (size_t i = 0; i < m_Paths.size(); ++i) {
        const bool bIn = std::find(chosen.begin(), chosen.end(), i) != chosen.end();
        m_Paths[i].weight = bIn ? kChosenWeight : kOtherWeight;
    }
    m_Winners.clear();
    m_bDecisionMark = m_bExceptionalSeen;
}

// Has three outcomes: fail() breaks the streak, a match with too small a margin or a winner still
// in hold-off leaves the streak as it is, and a clear match goes to countProfileWin.
int32_t SlopeDataEval::decideProfileMatch(IHeightEvalContext& context)
{
    auto fail = [&]() {
        m_i32WinStreak = 0;
        return 0;
    };
    if (m_Paths.empty()) {
        return fail();
    }
    const double dSpread = heightChangeSpread(m_Paths);

    const int32_t c = latestIndex();
    const bool bMeasured = c >= 0 && c < static_cast<int32_t>(m_Profile.samples.size()) &&
                           m_Profile.samples[static_cast<size_t>(c)].valid;
    const PLOutCandidate* pFirst = vpHeightEvalCandidate(context.candidates(), 1);
    const PLOutCandidate* pSecond = vpHeightEvalCandidate(context.candidates(), 2);
    // These checks come before the costly scoring. The spread test also rules out a single path,
    // whose spread is 0. After a decided match the paths must differ by more than 350 cm instead
    // of 300.
    if (!bMeasured || pFirst == nullptr || pSecond == nullptr || !hasSlopeDataAt(*pFirst) ||
        !hasSlopeDataAt(*pSecond) || dSpread <= kSpreadMin || (m_bProfileMatchDecided && dSpread <= kSpreadMinDecided)) {
        return fail();
    }

    const ProfileScores scores = scorePaths(m_Profile, m_Paths);
    const size_t winner = scores.winner;
    // One point of margin is 2 cm of RMS. Values of 120 and 180 cm give 30, which passes; 120 and
    // 177 cm give 28.5, cut to 28, which does not.
    const int32_t m = std::max(0, static_cast<int32_t>((scores.dSecondRms - scores.dSmallestRms) / 200.0 * 100.0));
    if (scores.bestScored.count(winner) == 0 || m_i32SampleCount <= kMinSamples || scores.dSmallestRms >= kRmsMax ||
        scores.dBestScore * 100.0 <= kScoreMin) {
        return fail();
    }
    if (m <= kMarginMin || scores.dSecondRms <= kSecondRmsMin || m_Paths[winner].holdOff > 0) {
        return 0;
    }
    countProfileWin(static_cast<int32_t>(winner));
    return 0;
}

// Another winner starts the streak at 1. The third win of the same path index decides, because the
// streak must exceed 2.
void SlopeDataEval::countProfileWin(int32_t i32Winner)
{
    if (i32Winner != m_i32LastWinner) {
        m_i32WinStreak = 1;
        m_i32LastWinner = i32Winner;
        return;
    }
    if (++m_i32WinStreak > kStreakDecides) {
        m_bProfileMatchDecided = true;
        m_bDecisionMark = m_bExceptionalSeen;
        // The profile is cut down to its latest sample, so the paths restart in the same step; the
        // deciders read both histories with one ring index.
        restartPaths();
        m_Profile.restart();
        if (m_i32ElevatedState == 1) {
            m_i32ElevatedState = 2;
        }
        m_Winners.clear();
        m_i32WinStreak = 0;
    }
}

bool SlopeDataEval::reachesPlain(IHeightEvalContext& context, const PLSegment* pSegment, int32_t i32Direction,
                                 int32_t i32Depth)
{
    return reachesLevel(context, pSegment, i32Direction, i32Depth, false);
}

bool SlopeDataEval::reachesElevated(IHeightEvalContext& context, const PLSegment* pSegment, int32_t i32Direction,
                                    int32_t i32Depth)
{
    return reachesLevel(context, pSegment, i32Direction, i32Depth, true);
}

// Looks at the links leaving the node ahead and passes through those of link type 1 until the
// depth is used up. Finds are remembered by link id, one set per level, and a link already in the
// other level's set answers false without a search.
bool SlopeDataEval::reachesLevel(IHeightEvalContext& context, const PLSegment* pSegment, int32_t i32Direction,
                                 int32_t i32Depth, bool bElevated)
{
    if (pSegment == nullptr) {
        return false;
    }
    std::set<VPDBId>& own = bElevated ? m_ElevatedReach : m_PlainReach;
    std::set<VPDBId>& twin = bElevated ? m_PlainReach : m_ElevatedReach;
    const VPDBId id = vpHeightEvalSegmentId(*pSegment);
    if (own.count(id) != 0) {
        return true;
    }
    if (twin.count(id) != 0) {
        return false;
    }
    const int iNode = vpHeightEvalNodeAhead(i32Direction);
    const GlobalIntersectionId& node = pSegment->nodeId[iNode];
    bool bAnswer = false;
    bool bOther = false;  // a link of the other level was found
    for (const SuccessorInfo& r : vpPLSegGetSlotList(pSegment, iNode)) {
        if (r.linkId == id) {
            continue;
        }
        const PLSegment* t = vpHeightEvalSuccessor(context, pSegment, iNode, r.linkId, true);
        if (t == nullptr || !vpHeightEvalLeavesNode(*t, node)) {
            continue;
        }
        if (t->isType1 == 0) {
            // A link that is not of link type 1 ends the search with its level.
            ((t->elevationType3 != 0) == bElevated ? bAnswer : bOther) = true;
        } else if (i32Depth > 1 && !bAnswer) {
            // Links of link type 1 are looked through, entered at the node.
            const int32_t i32Entered = vpHeightEvalEnteredDirection(*t, node);
            // The first call may already file t under the other level; the second call then
            // answers from that set without searching again.
            if (reachesLevel(context, t, i32Entered, i32Depth - 1, bElevated)) {
                bAnswer = true;
            } else if (!bOther && reachesLevel(context, t, i32Entered, i32Depth - 1, !bElevated)) {
                bOther = true;
            }
        }
    }
    // The level asked for wins when both were found.
    if (bAnswer) {
        own.insert(id);
        return true;
    }
    // A search that met neither level stores nothing, so a later call searches this link again.
    if (bOther) {
        twin.insert(id);
    }
    return false;
}
