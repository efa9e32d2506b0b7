// The application's client of health management: one alive checkpoint every 1000 ms.
#pragma once

#include "timer/Phm_timer.h"

#include "ara/phm/phm_client.h"
#include "ara/phm/supervision_entity.h"

#include <cstdint>
#include <memory>

namespace phmClient {

class phmClientImpl {
public:
    static constexpr const char* kInstance = "POS__KIRO1_Sys_Adaptive_01_instance1";
    static constexpr std::uint16_t kSupervisedEntity = 6000;
    static constexpr std::uint16_t kCheckpoint = 6000;
    static constexpr std::int64_t kPeriodMs = 1000;

    phmClientImpl();
    /// The timer first, then the supervision entity and the health client.
    ~phmClientImpl();
    phmClientImpl(const phmClientImpl&) = delete;
    phmClientImpl& operator=(const phmClientImpl&) = delete;

    /// Opens health management anew and starts the checkpoints; platform errors leave it.
    void init();
    /// Stops the checkpoints; the platform objects stay until destruction.
    void deinit();

private:
    void reportCheckpoint();

    std::unique_ptr<ara::phm::Phm_client> healthClient;
    std::unique_ptr<ara::phm::SupervisionEntity> supervisionEntity;
    std::unique_ptr<pos::timer::Phm_timer> timer;
    ara::log::Logger& logger;
};

}  // namespace phmClient
