// A ring of pose-graph sample records from one input handler to the pose-graph thread: producers
// append, the consumer takes the whole content at once.
#pragma once

#include "rings/SampleBuffer.h"

#include <atomic>
#include <cstddef>
#include <mutex>

class SampleRing {
public:
    SampleRing();

    /// Appends `record`, overwriting the oldest when 50 are held.
    void push(const pos::egodata::TEgoData& record);
    /// The whole content, oldest first; the ring is empty afterwards. The producers' lock is held
    /// only to exchange the buffers; the replacement is allocated before.
    SampleBuffer takeAll();
    /// The number of records held, read without the lock (a stale count shifts a sample into the
    /// next cycle).
    std::size_t size() const noexcept { return count.load(std::memory_order_relaxed); }

private:
    SampleBuffer front;
    std::mutex lock;
    std::atomic<std::size_t> count{0};
};
