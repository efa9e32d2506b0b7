// The listener of the SDK's map-matching results, which turns them into records of the provided
// Positioning service.
#pragma once

#include "zel/nav/sdk/positioning/frontend/IPositioningListener.h"

#include "ara/log/logger.h"
#include "xog/services/positioning/datatypes/DT_posMapInfo_struct.h"
#include "xog/services/positioning/datatypes/DT_positions_struct.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class posServiceImpl;
namespace pos::output {
class GnssOutputContext;
}
namespace diagnosisService {
class diagnosisServiceImpl;
}

namespace hybridmap {

class Lifetime;

/// Called on the SDK's publisher thread: turns up to three candidates of a result, best first,
/// into `positions` and `posMapInfo` records, reports the first pair to diagnostics and publishes
/// both lists.
class KIROMapMatchingPositionListener : public zel::nav::sdk::positioning::IPositioningListener {
public:
    static constexpr const char* kContextId = "MMPL";
    static constexpr const char* kContextDescription = "MapMatchingPositionListener class own context";
    using PositionType = xog::services::positioning::datatypes::PositionType;

    KIROMapMatchingPositionListener(posServiceImpl* positionService, diagnosisService::diagnosisServiceImpl* diagnosis,
                                    Lifetime* lifetime, pos::output::GnssOutputContext* outputContext);
    ~KIROMapMatchingPositionListener() override = default;

    void setFixFirstMapMatchCandidate(bool fix) { m_fixFirstMapMatchCandidate = fix; }
    bool fixFirstMapMatchCandidate() const { return m_fixFirstMapMatchCandidate; }
    posServiceImpl* positionService() const { return m_positionService; }
    diagnosisService::diagnosisServiceImpl* diagnosis() const { return m_diagnosis; }
    Lifetime* lifetime() const { return m_lifetime; }
    pos::output::GnssOutputContext* outputContext() const { return m_outputContext; }
    std::uint32_t sequenceCounter() const { return m_sequenceCounter; }
    const std::vector<PositionType>& positionTypes() const { return m_positionTypes; }

    /// Whether a result's first candidate is reported on the road: the flag is set, the first of at
    /// least two candidates is off the road and the second on it.
    static bool fixRuleApplies(bool fixFirst, const std::vector<zel::nav::sdk::positioning::PositionCandidate>& candidates,
                               std::size_t handled);

    void onNewCandidates(const std::vector<zel::nav::sdk::positioning::PositionCandidate>& candidates) override;
    void onNewDRData(const zel::nav::sdk::positioning::DRData& /*data*/) override {}
    void onNewSensorStatus(const zel::nav::sdk::positioning::SensorStatusData& /*status*/) override {}
    void onNewCalculationInfo(const zel::nav::sdk::positioning::CalculationInfo& /*info*/) override {}

private:
    /// The records of the candidate of rank n; `onRoad` is the copy's flag after the fix rule.
    void convertCandidate(const zel::nav::sdk::positioning::PositionCandidate& candidate, std::size_t rank,
                          std::vector<xog::services::positioning::datatypes::DT_positions_struct>& positions,
                          std::vector<xog::services::positioning::datatypes::DT_posMapInfo_struct>& mapInfos);

    const ara::log::Logger& m_log;
    posServiceImpl* m_positionService;
    diagnosisService::diagnosisServiceImpl* m_diagnosis;
    Lifetime* m_lifetime;
    std::uint32_t m_sequenceCounter = 0;
    /// The position type of the candidate of each rank; its size is the most candidates handled.
    std::vector<PositionType> m_positionTypes{PositionType::MapMatched, PositionType::SecondCandidate,
                                              PositionType::ThirdCandidate};
    pos::output::GnssOutputContext* m_outputContext;
    bool m_fixFirstMapMatchCandidate = false;
};

}  // namespace hybridmap
