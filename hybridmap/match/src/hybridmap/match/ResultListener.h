// What the engine publishes to the matching tool: the records of the last publication, the count
// of publications and the wait for the result of the map's opening.
#pragma once

#include "zel/nav/sdk/positioning/frontend/IPositioningListener.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace hybridmap::match {

/// Keeps the records of the last publication and counts publications; the calculation info is
/// the last record of each.
class ResultListener : public zel::nav::sdk::positioning::IPositioningListener {
public:
    void onNewCandidates(const std::vector<zel::nav::sdk::positioning::PositionCandidate>& candidates) override;
    void onNewDRData(const zel::nav::sdk::positioning::DRData& data) override;
    void onNewSensorStatus(const zel::nav::sdk::positioning::SensorStatusData& /*status*/) override {}
    void onNewCalculationInfo(const zel::nav::sdk::positioning::CalculationInfo& /*info*/) override;

    std::uint64_t published();
    /// Waits until more than `seen` results are published; false after `waitMs`.
    bool waitBeyond(std::uint64_t seen, int waitMs);
    /// Waits for the result that the opening of the map publishes, then until nothing more comes
    /// for `quietMs`. Throws `std::runtime_error` naming the extract `extractPath` when nothing is
    /// published within `waitMs`.
    void awaitOpening(const std::string& extractPath, int waitMs, int quietMs);
    void take(std::vector<zel::nav::sdk::positioning::PositionCandidate>& candidates,
              zel::nav::sdk::positioning::DRData& dr);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_published = 0;
    std::vector<zel::nav::sdk::positioning::PositionCandidate> m_candidates;
    zel::nav::sdk::positioning::DRData m_dr;
};

}  // namespace hybridmap::match
