/*
 * Keeps each sample's time and age as a pair under one mutex and works out both statistics on
 * demand from whatever pairs the ring then holds.
 */
#include "rings/SampleAgeRing.h"

SampleAgeRing::SampleAgeRing() : entries(kCapacity) {}

void SampleAgeRing::record(std::int64_t sampleTimeUs, std::int64_t arrivalTimeUs)
{
    std::lock_guard<std::mutex> guard(lock);
    entries.push_back({sampleTimeUs, arrivalTimeUs - sampleTimeUs});
}

double SampleAgeRing::sourceFrequency() const
{
    std::lock_guard<std::mutex> guard(lock);
    const std::size_t n = entries.size();
    if (n < 2) {
        return 0.0;
    }
    const auto oldest = static_cast<std::uint64_t>(entries.front().first);
    const auto newest = static_cast<std::uint64_t>(entries.back().first);
    if (newest < oldest) {
        return 0.0;
    }
    // n entries span n - 1 intervals, so only the end points count: 0, 100000 and 200000 give
    // 200000 / 2 = 100000 µs, hence 10 per second.
    const double interval = static_cast<double>(newest - oldest) / static_cast<double>(n - 1);
    return interval > 0.0 ? 1000000.0 / interval : 0.0;
}

std::int64_t SampleAgeRing::meanAge() const
{
    std::lock_guard<std::mutex> guard(lock);
    if (entries.empty()) {
        return 0;
    }
    std::int64_t sum = 0;
    for (const auto& entry : entries) {
        sum += entry.second;
    }
    return sum / static_cast<std::int64_t>(entries.size());
}
