// Map-error evaluators: the state machine that promotes a candidate on an attribute-2 link where
// the map and the drive disagree (MapErrorStateEval), and the heading window that shifts the pool
// ahead when the drive turns off the head's segment early (MapErrorEval).
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/records/vpdbid.h"
#include "zel/pos/vp/vpplfwd.h"

class MapErrorStateEval {
public:
    /// The states of the machine; candidates are promoted in the active state.
    static constexpr int32_t kStateIdle = 0;
    static constexpr int32_t kStateGnss = 1;
    static constexpr int32_t kStateWatching = 2;
    static constexpr int32_t kStateActive = 3;
    /// Candidates surveyed and walked by the promotion.
    static constexpr int32_t kMaxCandidates = 30;

    MapErrorStateEval();
    ~MapErrorStateEval();

    /// One cycle: the survey, the GNSS age, the state step and, in the active state, the
    /// promotion; 0.
    int32_t evaluate(PL* pPL, utList_o* hPOCandidates);
    /// Every member 0.
    void reset();

    bool isActive() const { return m_i32State == kStateActive; }
    /// Only attribute-2 candidates were counted in this cycle.
    bool hasCorrection() const { return m_i32Attribute2Count > 0 && m_i32OtherCount == 0; }

    int32_t getState() const { return m_i32State; }
    double getDistance() const { return m_dDistance; }
    int32_t getAttribute2Count() const { return m_i32Attribute2Count; }
    int32_t getOtherCount() const { return m_i32OtherCount; }
    bool isHeadOnAttribute2() const { return m_bHeadOnAttribute2 != 0; }
    bool isGnssRecent() const { return m_bGnssRecent != 0; }
    int32_t getCyclesWithoutGnss() const { return m_i32CyclesWithoutGnss; }
    bool isExchanged() const { return m_bExchanged; }

    /// At the node ahead of a candidate on the segment, a connected link without attribute 2
    /// carries a candidate counted earlier in this cycle's survey.
    bool leadsToEarlierCandidate(PL* pPL, const PLSeg& segment, int32_t i32Direction) const;

private:
    void survey(PL* pPL, utList_o* hPOCandidates);
    void stepGnss(bool bGnssPosition);
    void stepState(double dDistance);
    void promote(PL* pPL, utList_o* hPOCandidates);
    bool wasSeen(const VPDBId& id) const;

    int32_t m_i32State;
    double m_dDistance;
    int32_t m_i32Attribute2Count;
    int32_t m_i32OtherCount;
    int32_t m_bHeadOnAttribute2;
    int32_t m_bGnssRecent;
    int32_t m_i32CyclesWithoutGnss;
    bool m_bExchanged;
    /// Segments of the candidates without attribute 2 counted in this cycle's survey.
    VPDBId m_aSeen[kMaxCandidates];
    int32_t m_i32SeenCount;
};

class MapErrorEval {
public:
    /// Entries of the heading window.
    static constexpr int32_t kWindow = 6;

    MapErrorEval() { reset(); }

    /// On road: the head's headings into the window and the evaluation of the head; always 0.
    int32_t update(PL* pPL, utList_o* hPOCandidates);
    /// May shift the pool ahead and rerun the pool chain; 0, the status of the shift, or the
    /// negative code of a failed shift.
    int32_t evaluate(PL* pPL, const PLOutCandidate* pHead);
    /// Clears the window, its entry count, the stamp and the shifted flag.
    void reset();

    int32_t getEntryCount() const { return m_i32Entries; }
    bool isShifted() const { return m_bShifted; }
    uint32_t getLastShiftStamp() const { return m_ui32LastShiftStamp; }

private:
    struct HeadingEntry {
        int32_t i32FromSegment;
        int32_t i32FromFL;
    };

    HeadingEntry m_aWindow[kWindow];
    uint32_t m_ui32LastShiftStamp;
    bool m_bShifted;
    int32_t m_i32Entries;
};

/// At the node ahead of the segment, fresh from the node query: whether a connected attribute-17
/// link of at most 2500 cm leads on, and the length of the last such link.
bool vpPLFindShortLinkAhead(PL* pPL, PLSeg* pSegment, int32_t i32Direction, int32_t* pi32Length);
/// Loads the links ahead of the segment into the pool while their lengths add up to at most
/// 9999 cm.
void vpPLPreloadSuccessorsAhead(PL* pPL, PLSeg* pSegment, int32_t i32Direction, int32_t i32Accumulated);
/// The pool chain after a shift: transfer, slot combination, convolution, padding, segment
/// probabilities and the candidate list; 0 or the first failure.
int vpPLMapErrorPoolChain(PL* pPL);
