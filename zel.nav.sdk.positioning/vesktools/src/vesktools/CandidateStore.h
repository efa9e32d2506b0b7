// The ranked candidates of one calculation, best first, with the map matcher's candidate
// confidence and count of set positions.
#pragma once

#include <vector>

#include "veskcore/positioning/Candidate.h"
#include "veskcore/positioning/VeskSimpleMutex.h"
#include "veskcore/positioning/VeskStopWatch.h"
#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {
class Error;
}  // namespace veskcore

namespace vesktools {

/// Every operation but the confidence accessors holds the store's mutex.
class CandidateStore {
public:
    /// A later candidate of this kind outranks the best one.
    static constexpr veskcore::Sint32 kOutrankingKind = 3;
    static constexpr veskcore::Sint32 kOutrankingProbability = 111;

    CandidateStore();
    CandidateStore(const CandidateStore& other);
    CandidateStore& operator=(const CandidateStore& other);
    virtual ~CandidateStore() = default;

    /// Destroys the candidates and restarts the age.
    void clear();
    void add(const veskcore::Candidate& candidate);
    veskcore::Sint32 size() const;
    /// The candidate at the index; null and error 40 when there is none.
    veskcore::Candidate* getCandidate(veskcore::Sint32 index, veskcore::Error* pError);
    /// Null when empty.
    veskcore::Candidate* getFirst();

    void setSelectedIndex(veskcore::Sint32 index);
    veskcore::Sint32 getSelectedIndex() const;
    bool hasSelection() const;
    /// Null when the selected index is not in the store.
    veskcore::Candidate* getSelected();

    void setSetPositionCount(veskcore::Sint32 count);
    veskcore::Sint32 getSetPositionCount() const;

    /// Probabilities in percent of the best one's (kept when the best is not positive); a later
    /// candidate of the outranking kind gets 111.
    void normalizeProbabilities();
    /// Whole seconds since construction or the last clear.
    veskcore::Sint64 getAgeSeconds() const;

    void setCandidateConfidence(veskcore::Sint32 confidence) { m_CandidateConfidence = confidence; }
    veskcore::Sint32 getCandidateConfidence() const { return m_CandidateConfidence; }

private:
    std::vector<veskcore::Candidate> m_Candidates;
    mutable veskcore::VeskSimpleMutex m_Mutex;
    veskcore::VeskStopWatch m_Age;
    veskcore::Sint32 m_SelectedIndex = 0;
    veskcore::Sint32 m_SetPositionCount = 0;
    veskcore::Sint32 m_CandidateConfidence = 0;
};

}  // namespace vesktools
