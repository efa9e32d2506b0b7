// When the last ten samples of one source were taken and how old each was on arrival, for the
// pose-graph driver's statistics: the source frequency and the mean age.
#pragma once

#include <boost/circular_buffer.hpp>

#include <cstdint>
#include <mutex>
#include <utility>

class SampleAgeRing {
public:
    static constexpr std::size_t kCapacity = 10;

    SampleAgeRing();

    /// Appends (sample time, arrival time - sample time), overwriting the oldest when full.
    void record(std::int64_t sampleTimeUs, std::int64_t arrivalTimeUs);
    /// 1,000,000 over the mean interval of the sample times in µs; 0 with fewer than two entries,
    /// times that run backwards, or no positive interval.
    double sourceFrequency() const;
    /// The mean age in µs (summed in 64 bits); 0 when empty.
    std::int64_t meanAge() const;

private:
    boost::circular_buffer<std::pair<std::int64_t, std::int64_t>> entries;
    mutable std::mutex lock;
};
