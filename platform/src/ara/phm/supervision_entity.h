// A supervised entity of health management, to which the application reports its checkpoints.
#pragma once

#include "ara/phm/phm_client.h"

#include <cstdint>
#include <string>

namespace ara::phm {

class SupervisionEntity {
public:
    explicit SupervisionEntity(const Phm_client& client);
    SupervisionEntity(const SupervisionEntity&) = delete;
    SupervisionEntity& operator=(const SupervisionEntity&) = delete;

    /// Reports that `checkpointId` of `supervisedEntityId` was reached; logged at verbose level
    /// and handed to a live CheckpointRecorder. Callable from any thread at any time.
    void CheckpointReached(std::uint16_t supervisedEntityId, std::uint16_t checkpointId) const;

private:
    std::string m_instance;
};

}  // namespace ara::phm
