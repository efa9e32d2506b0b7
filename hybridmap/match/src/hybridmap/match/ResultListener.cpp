#include "hybridmap/match/ResultListener.h"

#include <chrono>
#include <stdexcept>

namespace hybridmap::match {

namespace sdk = zel::nav::sdk::positioning;

void ResultListener::onNewCandidates(const std::vector<sdk::PositionCandidate>& candidates)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_candidates = candidates;
}

void ResultListener::onNewDRData(const sdk::DRData& data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dr = data;
}

void ResultListener::onNewCalculationInfo(const sdk::CalculationInfo& /*info*/)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_published;
    }
    m_changed.notify_all();
}

std::uint64_t ResultListener::published()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_published;
}

bool ResultListener::waitBeyond(std::uint64_t seen, int waitMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return m_published > seen; });
}

void ResultListener::awaitOpening(const std::string& extractPath, int waitMs, int quietMs)
{
    if (!waitBeyond(0, waitMs)) {
        throw std::runtime_error(extractPath + ": the engine published nothing within " + std::to_string(waitMs) +
                                 " ms of opening the map");
    }
    while (waitBeyond(published(), quietMs)) {
    }
}

void ResultListener::take(std::vector<sdk::PositionCandidate>& candidates, sdk::DRData& dr)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    candidates.swap(m_candidates);
    dr = m_dr;
}

}  // namespace hybridmap::match
