// CandidateStore: copies under both stores' locks, the lookups and the normalisation.
#include "vesktools/CandidateStore.h"

#include <cstddef>

#include "veskcore/positioning/PositioningErrorInfo.h"
#include "veskcore/positioning/ReportSite.h"

namespace vesktools {

using veskcore::Candidate;
using veskcore::Sint32;
using veskcore::Sint64;
using veskcore::VeskSimpleMutexLocker;

namespace {

constexpr veskcore::ReportSite kNoSuchCandidate{40, 118};
constexpr Sint32 kPercent = 100;

}  // namespace

CandidateStore::CandidateStore()
{
    m_Age.start();
}

CandidateStore::CandidateStore(const CandidateStore& other)
{
    VeskSimpleMutexLocker lock(other.m_Mutex);
    m_Candidates = other.m_Candidates;
    m_Age = other.m_Age;
    m_SelectedIndex = other.m_SelectedIndex;
    m_SetPositionCount = other.m_SetPositionCount;
    m_CandidateConfidence = other.m_CandidateConfidence;
}

CandidateStore& CandidateStore::operator=(const CandidateStore& other)
{
    if (this == &other) {
        return *this;
    }
    clear();
    // A copy of the other store first, so that the two locks are never held together.
    const CandidateStore copy(other);
    VeskSimpleMutexLocker lock(m_Mutex);
    m_Candidates = copy.m_Candidates;
    m_Age = copy.m_Age;
    m_SelectedIndex = copy.m_SelectedIndex;
    m_SetPositionCount = copy.m_SetPositionCount;
    m_CandidateConfidence = copy.m_CandidateConfidence;
    return *this;
}

void CandidateStore::clear()
{
    VeskSimpleMutexLocker lock(m_Mutex);
    m_Candidates.clear();
    m_Age.start();
}

void CandidateStore::add(const Candidate& candidate)
{
    VeskSimpleMutexLocker lock(m_Mutex);
    m_Candidates.push_back(candidate);
}

Sint32 CandidateStore::size() const
{
    VeskSimpleMutexLocker lock(m_Mutex);
    return static_cast<Sint32>(m_Candidates.size());
}

Candidate* CandidateStore::getCandidate(Sint32 index, veskcore::Error* pError)
{
    VeskSimpleMutexLocker lock(m_Mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= m_Candidates.size()) {
        veskcore::reportAt<veskcore::PositioningErrorInfo>(pError, kNoSuchCandidate);
        return nullptr;
    }
    return &m_Candidates[static_cast<std::size_t>(index)];
}

Candidate* CandidateStore::getFirst()
{
    VeskSimpleMutexLocker lock(m_Mutex);
    return m_Candidates.empty() ? nullptr : &m_Candidates.front();
}

void CandidateStore::setSelectedIndex(Sint32 index)
{
    VeskSimpleMutexLocker lock(m_Mutex);
    m_SelectedIndex = index;
}

Sint32 CandidateStore::getSelectedIndex() const
{
    VeskSimpleMutexLocker lock(m_Mutex);
    return m_SelectedIndex;
}

bool CandidateStore::hasSelection() const
{
    return getSelectedIndex() != 0;
}

Candidate* CandidateStore::getSelected()
{
    return getCandidate(getSelectedIndex(), nullptr);
}

void CandidateStore::setSetPositionCount(Sint32 count)
{
    VeskSimpleMutexLocker lock(m_Mutex);
    m_SetPositionCount = count;
}

Sint32 CandidateStore::getSetPositionCount() const
{
    VeskSimpleMutexLocker lock(m_Mutex);
    return m_SetPositionCount;
}

void CandidateStore::normalizeProbabilities()
{
    VeskSimpleMutexLocker lock(m_Mutex);
    if (m_Candidates.empty()) {
        return;
    }
    const Sint32 best = m_Candidates.front().getProbability();
    if (best <= 0) {
        return;
    }
    for (std::size_t i = 0; i < m_Candidates.size(); ++i) {
        Candidate& candidate = m_Candidates[i];
        candidate.setProbability(static_cast<Sint32>(Sint64{candidate.getProbability()} * kPercent / best));
        if (i != 0 && candidate.getKind() == kOutrankingKind) {
            candidate.setProbability(kOutrankingProbability);
        }
    }
}

Sint64 CandidateStore::getAgeSeconds() const
{
    VeskSimpleMutexLocker lock(m_Mutex);
    return m_Age.getElapsedSeconds();
}

}  // namespace vesktools
