#include "hybridmap/engine/KIROMapMatching.h"

#include "hybridmap/engine/KIROMapMatchingPositionListener.h"

#include "ara/log/logging.h"
#include "zel/nav/sdk/positioning/frontend/IPositionProvider.h"

namespace hybridmap {

namespace {

const KIROMapMatching::SdkResult kNotImplemented{KIROMapMatching::SdkResult::kNotImplemented};

constexpr const char* kNoPositionProvider =
    "No position provider: the map-matching position listener is not registered";

}  // namespace

KIROMapMatching::KIROMapMatching(zel::nav::sdk::positioning::IPositioning* positioning,
                                 KIRODatabaseClient* databaseClient,
                                 zel::nav::sdk::positioning::IPositioningListener* listener)
{
    m_positioning = positioning;
    m_databaseClient = databaseClient;
    m_listener = listener;
    if (m_positioning != nullptr) {
        m_positioning->getPositionProvider().addListener(m_listener);
    } else {
        ara::log::CreateLogger(KIROMapMatchingPositionListener::kContextId,
                               KIROMapMatchingPositionListener::kContextDescription)
                .LogError()
            << kNoPositionProvider;
    }
}

KIROMapMatching::SdkResult KIROMapMatching::getName(std::string& /*name*/) { return kNotImplemented; }

KIROMapMatching::SdkResult KIROMapMatching::getVersion(zel::nav::sdk::positioning::SdkVersion& /*version*/)
{
    return kNotImplemented;
}

KIROMapMatching::SdkResult KIROMapMatching::start() { return kNotImplemented; }

KIROMapMatching::SdkResult KIROMapMatching::stop() { return kNotImplemented; }

KIROMapMatching::SdkResult KIROMapMatching::getState(std::int32_t& /*state*/) { return kNotImplemented; }

}  // namespace hybridmap
