/*
 * Carries what a map database command needs and manages the life of its copies. An event built
 * directly is unowned, so release only lets go of its nested action; clone makes a heap copy
 * marked owned, which release deletes. The nested action belongs to one event at a time and is
 * cloned along with it.
 */
#include "veskcore/positioning/DatabaseEvent.h"

#include <utility>

namespace veskcore {

DatabaseEvent::DatabaseEvent(Sint32 type, RoutingQueryPtr pRouting, LaneQueryPtr pLane, MiddlewarePlugin* pPlugin,
                             HybridMapServicePtr pService, std::string version, bool saveRuntime)
    : m_Type(type),
      m_pRouting(std::move(pRouting)),
      m_pLane(std::move(pLane)),
      m_pPlugin(pPlugin),
      m_pService(std::move(pService)),
      m_Version(std::move(version)),
      m_SaveRuntime(saveRuntime ? 1 : 0)
{
}

// Starts with the released mark clear, whatever the source holds. The plugin is copied as a plain
// pointer and must outlive the copies.
DatabaseEvent::DatabaseEvent(const DatabaseEvent& other)
    : IPosCmdAction(other),
      m_Type(other.m_Type),
      m_pNested(other.m_pNested != nullptr ? other.m_pNested->clone() : nullptr),
      m_Owned(1),
      m_pRouting(other.m_pRouting),
      m_pLane(other.m_pLane),
      m_pPlugin(other.m_pPlugin),
      m_pService(other.m_pService),
      m_Version(other.m_Version),
      m_SaveRuntime(other.m_SaveRuntime)
{
}

DatabaseEvent::~DatabaseEvent()
{
    if (m_pNested != nullptr) {
        m_pNested->release();
    }
}

IPosCmdAction* DatabaseEvent::clone() const
{
    return new DatabaseEvent(*this);
}

void DatabaseEvent::release()
{
    if (m_pNested != nullptr) {
        m_pNested->release();
        // Cleared before the delete below, because the destructor releases a nested action that is
        // still set and would do so a second time.
        m_pNested = nullptr;
    }
    if (m_Owned != 0 && m_Released == 0) {
        m_Released = 1;
        // Nothing may touch the object after this line.
        delete this;
    }
}

void DatabaseEvent::onProcessed()
{
    if (m_pNested != nullptr) {
        m_pNested->onProcessed();
    }
}

}  // namespace veskcore
