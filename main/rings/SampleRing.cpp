/*
 * Guards the buffer with one mutex and updates the count inside it, so the two change together.
 */
#include "rings/SampleRing.h"

#include <utility>

using pos::egodata::TEgoData;

SampleRing::SampleRing() : front(kSampleRingCapacity) {}

void SampleRing::push(const TEgoData& record)
{
    std::lock_guard<std::mutex> guard(lock);
    front.push_back(record);
    count.store(front.size(), std::memory_order_relaxed);
}

SampleBuffer SampleRing::takeAll()
{
    // Needs the full capacity: after the swap the ring stores into this buffer.
    SampleBuffer taken(kSampleRingCapacity);
    {
        std::lock_guard<std::mutex> guard(lock);
        front.swap(taken);
        count.store(0, std::memory_order_relaxed);
    }
    return taken;
}
