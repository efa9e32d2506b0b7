/*
 * Logs how many candidates each map-matching callback delivers, and does nothing else with them.
 * The four pointers given at construction are only stored here, so null is accepted for them.
 */
#include "hybridmap/sdk/KIROMapMatchingPositionListener.h"

#include "ara/log/logging.h"

namespace hybridmap {

namespace {

constexpr const char* kReceived = "MapMatching position received! Number of candidates";

}  // namespace

KIROMapMatchingPositionListener::KIROMapMatchingPositionListener(posServiceImpl* positionService,
                                                                 diagnosisService::diagnosisServiceImpl* diagnosis,
                                                                 Lifetime* lifetime, GnssOutputContext* outputContext)
    : m_log(ara::log::CreateLogger(kContextId, kContextDescription)),
      m_positionService(positionService),
      m_diagnosis(diagnosis),
      m_lifetime(lifetime),
      m_outputContext(outputContext)
{
}

void KIROMapMatchingPositionListener::onNewCandidates(
    const std::vector<zel::nav::sdk::positioning::PositionCandidate>& candidates)
{
    // An empty list is logged too, with the count 0; the cast gives the logger a fixed 64-bit type
    // whatever the platform's size type.
    m_log.LogInfo() << kReceived << static_cast<std::uint64_t>(candidates.size());
}

}  // namespace hybridmap
