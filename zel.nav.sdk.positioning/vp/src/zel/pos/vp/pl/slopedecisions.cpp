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
constexpr int32_t kReachDepth = 2;

// The slope and height limits of a run, with and without an elevated link in reach.
struct RunLimits {
    double slope;   // degrees
    double height;  // cm
};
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

}  // namespace

int32_t SlopeDataEval::decideElevationClass(IHeightEvalContext& context)
{
    const int32_t i32EntryCycles = m_i32RunCycles;
    const int32_t c = latestIndex();
    const int32_t b = previousIndex();
    if (c < 0 || c >= static_cast<int32_t>(m_Profile.samples.size())) {
        if (m_i32RunCycles >= 2) {
            m_i32RunCycles = 0;
            m_dRunDistance = 0.0;
        }
        return 0;
    }

    // Paths by the elevation type at c.
    std::array<std::vector<size_t>, 4> groups;
    bool bElevatedReach = false;
    for (size_t i = 0; i < m_Paths.size(); ++i) {
        const SlopePath& path = m_Paths[i];
        if (c >= static_cast<int32_t>(path.samples.size())) {
            continue;
        }
        const SlopePathSample& sample = path.samples[static_cast<size_t>(c)];
        if (sample.elevationType >= 0 && sample.elevationType <= 3) {
            groups[static_cast<size_t>(sample.elevationType)].push_back(i);
        }
        const PLSegment* pSegment = sample.candidate.segment;
        if (!bElevatedReach && pSegment != nullptr) {
            bElevatedReach = pSegment->elevationType3 != 0 ||
                             reachesElevated(context, pSegment, sample.candidate.Direction, kReachDepth);
        }
    }
    const size_t k0 = groups[0].size();
    const size_t k1 = groups[1].size();
    const size_t k2 = groups[2].size();
    const size_t k3 = groups[3].size();
    if (k1 == 0 && k2 == 0 && k3 == 0) {
        m_Profile.runDistance = 0.0;
        m_Profile.runHeight = 0.0;
    }
    const RunLimits& limits = bElevatedReach ? kElevatedLimits : kPlainLimits;

    const SlopeProfileSample& measured = m_Profile.samples[static_cast<size_t>(c)];
    const double l = measured.stepDistance;
    m_dWindowDistance += l;
    double s = measured.slopeAngle;
    const double dRunHeight = m_Profile.runHeight;
    const double dRunDistance = m_Profile.runDistance;
    if (std::fabs(dRunHeight) > kEps && std::fabs(dRunDistance) > kEps && dRunDistance > kRunSlopeDistance) {
        s = std::atan(dRunHeight / dRunDistance) * 180.0 / VP_PI;
    }
    if (dRunHeight < -limits.height - kEps) {
        s = -limits.slope;
    } else if (dRunHeight > limits.height + kEps) {
        s = limits.slope;
    }
    m_dMeasuredSlope = s;

    std::vector<size_t> chosen;
    bool bChosen = false;
    const PLOutCandidate* pFirst = vpHeightEvalCandidate(context.candidates(), 1);
    const bool o = measured.valid && pFirst != nullptr && elevationTypeAt(*pFirst);
    // Ends a decision: the run closed, the chosen paths weighted below.
    auto decide = [&](const std::vector<size_t>& paths) {
        m_bElevationClassDecided = true;
        chosen = paths;
        bChosen = true;
        m_i32RunCycles = 0;
        m_ui8RunKind = kRunLevel;
        m_dRunDistance = 0.0;
    };
    // Counts one cycle of a sloped run of the kind.
    auto slopedRun = [&](uint8_t ui8Kind, const std::vector<size_t>& paths) {
        if (m_i32RunCycles > 0 && m_ui8RunKind != ui8Kind) {
            m_i32RunCycles = 1;
            m_ui8RunKind = ui8Kind;
            m_dRunDistance = l;
            return;
        }
        ++m_i32RunCycles;
        m_dRunDistance += l;
        m_ui8RunKind = ui8Kind;
        if (m_i32RunCycles == kSlopeRunCycles) {
            decide(paths);
        }
    };

    if (!o) {
        m_dWindowDistance = 0.0;
    } else if (k1 == 0 && k2 == 0) {
        // Level: a run of level driving counted before decides.
        if (m_i32RunCycles < 6 || m_dRunDistance <= 10000.0 || std::fabs(s) >= kLevelSlope ||
            m_ui8RunKind == kRunClimb || m_ui8RunKind == kRunDescend) {
            m_dWindowDistance = 0.0;
        } else {
            std::vector<size_t> paths;
            if (m_ui8RunKind == kRunLevel) {
                for (size_t i : groups[0]) {
                    const SlopePath& path = m_Paths[i];
                    if (b >= 0 && b < static_cast<int32_t>(path.samples.size()) &&
                        !(path.samples[static_cast<size_t>(b)].elevationType == 1 ||
                          path.samples[static_cast<size_t>(b)].elevationType == 2)) {
                        paths.push_back(i);
                    }
                }
            } else {
                paths = groups[3];
            }
            decide(paths);
            m_dWindowDistance = 0.0;
        }
    } else if (m_dWindowDistance <= kWindowMin || m_dWindowDistance >= kWindowMax) {
        m_Profile.runHeight = m_Profile.runHeight != 0.0 ? kRunHeightKept : 0.0;
    } else if (std::fabs(s) >= limits.slope - kEps) {
        if (k1 > 0 && s > 0.0) {
            slopedRun(kRunClimb, groups[1]);
        } else if (k2 > 0 && s < 0.0) {
            slopedRun(kRunDescend, groups[2]);
        }
    } else if (!(std::fabs(s) >= kLevelSlope || m_Profile.runHeight >= kLevelHeight ||
                 m_Profile.cumulativeHeight >= kLevelHeight || m_bElevationClassDecided)) {
        if (k3 >= 1 && k0 <= 1) {
            if (m_i32RunCycles > 0 && m_ui8RunKind != kRunLevelType3) {
                m_i32RunCycles = 0;
                m_dRunDistance = 0.0;
            }
            ++m_i32RunCycles;
            m_dRunDistance += l;
            m_ui8RunKind = kRunLevelType3;
            if (m_i32RunCycles >= 10 && m_dRunDistance > 15000.0 && m_dWindowDistance > 25000.0) {
                decide(groups[3]);
            }
        } else if (k0 > 0 && k3 == 0) {
            if (m_i32RunCycles > 0 && (m_ui8RunKind == kRunClimb || m_ui8RunKind == kRunDescend)) {
                m_i32RunCycles = 0;
                m_dRunDistance = 0.0;
            }
            if (m_i32RunCycles > 5 && m_dRunDistance > 15000.0 && m_ui8RunKind == kRunLevelType3) {
                m_i32RunCycles = 9;
                m_dRunDistance = 11001.0;
                m_dWindowDistance = 12001.0;
            }
            ++m_i32RunCycles;
            m_ui8RunKind = kRunLevel;
            m_dRunDistance += l;
            if (m_i32RunCycles > 8 && m_dRunDistance > 20000.0 && m_dWindowDistance > 25000.0) {
                decide(groups[0]);
            }
        }
    }

    if (bChosen) {
        const bool bDropped =
            bElevatedReach && std::any_of(chosen.begin(), chosen.end(), [&](size_t i) {
                const PLSegment* pSegment = m_Paths[i].samples[static_cast<size_t>(c)].candidate.segment;
                return pSegment == nullptr || pSegment->isType1 == 0;
            });
        if (bDropped) {
            m_bElevationClassDecided = false;
        } else {
            for (size_t i = 0; i < m_Paths.size(); ++i) {
                const bool bIn = std::find(chosen.begin(), chosen.end(), i) != chosen.end();
                m_Paths[i].weight = bIn ? kChosenWeight : kOtherWeight;
            }
            m_Winners.clear();
            m_bDecisionMark = m_bExceptionalSeen;
        }
    }

    if (m_i32RunCycles == i32EntryCycles && m_i32RunCycles >= 2) {
        m_i32RunCycles = 0;
        m_dRunDistance = 0.0;
    }
    return 0;
}

int32_t SlopeDataEval::decideProfileMatch(IHeightEvalContext& context)
{
    auto fail = [&]() {
        m_i32WinStreak = 0;
        return 0;
    };
    if (m_Paths.empty()) {
        return fail();
    }
    double dLargest = -10000000.0;
    double dSmallest = 10000000.0;
    for (const SlopePath& path : m_Paths) {
        const double dChange = path.cumulativeHeight - path.reference;
        dLargest = std::max(dLargest, dChange);
        dSmallest = std::min(dSmallest, dChange);
    }
    const double dSpread = dLargest - dSmallest;

    const int32_t c = latestIndex();
    const bool bMeasured = c >= 0 && c < static_cast<int32_t>(m_Profile.samples.size()) &&
                           m_Profile.samples[static_cast<size_t>(c)].valid;
    const PLOutCandidate* pFirst = vpHeightEvalCandidate(context.candidates(), 1);
    const PLOutCandidate* pSecond = vpHeightEvalCandidate(context.candidates(), 2);
    if (!bMeasured || pFirst == nullptr || pSecond == nullptr || !hasSlopeDataAt(*pFirst) ||
        !hasSlopeDataAt(*pSecond) || dSpread <= kSpreadMin || (m_bProfileMatchDecided && dSpread <= kSpreadMinDecided)) {
        return fail();
    }

    std::set<size_t> bestScored;
    double dBestScore = 0.0;
    double dSmallestRms = kRmsStart;
    double dSecondRms = kRmsStart;
    size_t winner = 0;
    for (size_t i = 0; i < m_Paths.size(); ++i) {
        double h = bestCorrelation(m_Profile, m_Paths[i], kCorrelationWindow);
        if (h >= kScoreCap - kEps) {
            h = kScoreCap;
        }
        if (h > dBestScore + kEps) {
            bestScored.clear();
        }
        if (h > dBestScore - kEps) {
            bestScored.insert(i);
            dBestScore = h;
        }
        const double r = bestRms(m_Profile, m_Paths[i], kCorrelationWindow);
        if (r < dSmallestRms) {
            dSecondRms = dSmallestRms;
            dSmallestRms = r;
            winner = i;
        } else if (r < dSecondRms) {
            dSecondRms = r;
        }
    }
    const int32_t m = std::max(0, static_cast<int32_t>((dSecondRms - dSmallestRms) / 200.0 * 100.0));

    if (bestScored.count(winner) == 0 || m_i32SampleCount <= kMinSamples || dSmallestRms >= kRmsMax ||
        dBestScore * 100.0 <= kScoreMin) {
        return fail();
    }
    if (m <= kMarginMin || dSecondRms <= kSecondRmsMin || m_Paths[winner].holdOff > 0) {
        return 0;
    }
    const auto i32Winner = static_cast<int32_t>(winner);
    if (i32Winner == m_i32LastWinner) {
        if (++m_i32WinStreak > kStreakDecides) {
            m_bProfileMatchDecided = true;
            m_bDecisionMark = m_bExceptionalSeen;
            restartPaths();
            m_Profile.restart();
            if (m_i32ElevatedState == 1) {
                m_i32ElevatedState = 2;
            }
            m_Winners.clear();
            m_i32WinStreak = 0;
        }
    } else {
        m_i32WinStreak = 1;
        m_i32LastWinner = i32Winner;
    }
    return 0;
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
            if (reachesLevel(context, t, i32Entered, i32Depth - 1, bElevated)) {
                bAnswer = true;
            } else if (!bOther && reachesLevel(context, t, i32Entered, i32Depth - 1, !bElevated)) {
                bOther = true;
            }
        }
    }
    if (bAnswer) {
        own.insert(id);
        return true;
    }
    if (bOther) {
        twin.insert(id);
    }
    return false;
}
