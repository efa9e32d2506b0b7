// Shared state of the health-management stand-in: the live checkpoint recorder, if any.
#pragma once

#include <cstdint>
#include <mutex>

namespace ara::phm::testing {
class CheckpointRecorder;
}

namespace ara::phm::detail {

class CheckpointSink {
public:
    /// The process-wide sink; never destroyed.
    static CheckpointSink& instance();

    void reached(std::uint16_t supervisedEntityId, std::uint16_t checkpointId);
    /// Throws std::logic_error when a recorder is attached already.
    void attach(testing::CheckpointRecorder& recorder);
    void detach();

private:
    CheckpointSink() = default;

    std::mutex m_mutex;
    testing::CheckpointRecorder* m_recorder = nullptr;
};

}  // namespace ara::phm::detail
