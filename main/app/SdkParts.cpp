#include "app/SdkParts.h"

void SdkParts::start(zel::nav::sdk::positioning::Positioning& positioning,
                     hybridmap::KIROMapMatchingPositionListener& listener, hybridmap::LinkSide& linkSide)
{
    m_databaseClient = std::make_unique<hybridmap::KIRODatabaseClient>(&positioning);
    m_mapMatching = std::make_unique<hybridmap::KIROMapMatching>(&positioning, m_databaseClient.get(), &listener);
    m_middlewarePlugin = std::make_unique<hybridmap::KIROMiddlewarePlugin>(&linkSide.lifetime, &linkSide.spatialIndex);
    (void)m_mapMatching->start();
    m_startResult = positioning.start().getCode();
}

void SdkParts::stop(zel::nav::sdk::positioning::Positioning* positioning)
{
    if (m_mapMatching) {
        m_mapMatching->getDatabaseClient()->onPluginUnregistered();
        (void)m_mapMatching->stop();
    }
    if (positioning != nullptr) {
        (void)positioning->stop();
    }
}

void SdkParts::registerMap()
{
    if (!m_mapRegistered && m_mapMatching && m_middlewarePlugin) {
        m_mapMatching->getDatabaseClient()->onPluginRegistered(m_middlewarePlugin.get());
        m_mapRegistered = true;
    }
}
