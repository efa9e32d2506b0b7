/*
 * Sends alive checkpoints to health management from a timer. init() builds the health client, the
 * supervision entity on top of it and the timer whose ticks call reportCheckpoint(); deinit() only
 * stops the timer.
 */
#include "lifecycle/phmClientImpl.h"

#include "ara/log/logging.h"

using pos::timer::Phm_timer;

namespace phmClient {

namespace {
constexpr const char* kContextId = "PHMC";
constexpr const char* kContextDescription = "phmClientImpl class own logger";
constexpr const char* kInitText = "enter phmClientImpl::init()";
constexpr const char* kCheckpointText = "Alive checkpoint reached";
}  // namespace

phmClientImpl::phmClientImpl() : logger(ara::log::CreateLogger(kContextId, kContextDescription)) {}

phmClientImpl::~phmClientImpl()
{
    // The timer's ticks use the entity, and the entity was built on the client, so they go in that
    // order.
    timer.reset();
    supervisionEntity.reset();
    healthClient.reset();
}

void phmClientImpl::init()
{
    logger.LogInfo() << kInitText;
    timer.reset();  // its ticks use the entity that is replaced next
    healthClient = std::make_unique<ara::phm::Phm_client>(kInstance);
    supervisionEntity = std::make_unique<ara::phm::SupervisionEntity>(*healthClient);
    timer = std::make_unique<Phm_timer>([this] { reportCheckpoint(); });
    timer->start(kPeriodMs, 0);
}

void phmClientImpl::deinit()
{
    // Before init() there is no timer, and the call does nothing.
    if (timer) {
        timer->stop();
    }
}

void phmClientImpl::reportCheckpoint()
{
    logger.LogVerbose() << kCheckpointText;
    supervisionEntity->CheckpointReached(kSupervisedEntity, kCheckpoint);
}

}  // namespace phmClient
