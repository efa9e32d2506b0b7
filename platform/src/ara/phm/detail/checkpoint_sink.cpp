/*
 * Passes each reported checkpoint to the one attached recorder, or drops it when there is none,
 * under a mutex shared by all callers.
 */
#include "ara/phm/detail/checkpoint_sink.h"

#include "ara/phm/testing/checkpoint_recorder.h"

#include <stdexcept>

namespace ara::phm::detail {

CheckpointSink& CheckpointSink::instance()
{
    static CheckpointSink* const sink = new CheckpointSink();  // intentionally never destroyed
    return *sink;
}

void CheckpointSink::reached(std::uint16_t supervisedEntityId, std::uint16_t checkpointId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recorder != nullptr) {
        // Runs under the lock, so detach() cannot return, and the recorder cannot go away, while a
        // report is still inside it.
        m_recorder->record(supervisedEntityId, checkpointId);
    }
}

void CheckpointSink::attach(testing::CheckpointRecorder& recorder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recorder != nullptr) {
        throw std::logic_error("a checkpoint recorder is already alive");
    }
    m_recorder = &recorder;
}

void CheckpointSink::detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recorder = nullptr;
}

}  // namespace ara::phm::detail
