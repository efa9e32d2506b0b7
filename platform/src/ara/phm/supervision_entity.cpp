/*
 * Logs each reported checkpoint and then hands it to the process-wide sink, which passes it to a
 * recorder if one is attached.
 */
#include "ara/phm/supervision_entity.h"

#include "ara/log/logging.h"
#include "ara/phm/detail/checkpoint_sink.h"

namespace ara::phm {

namespace {
ara::log::Logger& phmLog()
{
    static ara::log::Logger& logger = ara::log::CreateLogger("APHM", "Health management");
    return logger;
}
}  // namespace

// Copies the name, so the client need not outlive the entity.
SupervisionEntity::SupervisionEntity(const Phm_client& client) : m_instance(client.instance()) {}

void SupervisionEntity::CheckpointReached(std::uint16_t supervisedEntityId, std::uint16_t checkpointId) const
{
    phmLog().LogVerbose() << "CheckpointReached" << m_instance << supervisedEntityId << checkpointId;
    detail::CheckpointSink::instance().reached(supervisedEntityId, checkpointId);
}

}  // namespace ara::phm
