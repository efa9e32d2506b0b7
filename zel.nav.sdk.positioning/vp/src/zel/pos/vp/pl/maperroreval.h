// Map-error evaluators: the state machine that spots a map error under the candidates
// (MapErrorStateEval) and the window of best-candidate positions that corrects for it (MapErrorEval).
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/vpplfwd.h"

class MapErrorStateEval {
public:
    MapErrorStateEval() { reset(); }

    /// One cycle over the PO candidate list; 0.
    int32_t evaluate(PL* pPL, utList_o* hPOCandidates);
    /// Every member 0.
    void reset();

    /// In its active state.
    bool isActive() const { return m_i32State == kActiveState; }
    /// Holds a correction that is not blocked.
    bool hasCorrection() const { return m_i32Attribute2Count > 0 && m_i32OtherCount == 0; }

private:
    static constexpr int32_t kActiveState = 3;
    int32_t m_i32State;
    int32_t m_i32Attribute2Count;
    int32_t m_i32OtherCount;
};

class MapErrorEval {
public:
    MapErrorEval() { reset(); }

    /// Appends the best candidate's position to the window and evaluates it; always 0.
    int32_t update(PL* pPL, utList_o* hPOCandidates);
    /// Clears the window, its entry count, the stamp and the shifted flag.
    void reset();

    int32_t getEntryCount() const { return m_i32Entries; }

private:
    int32_t m_i32Entries;
};
