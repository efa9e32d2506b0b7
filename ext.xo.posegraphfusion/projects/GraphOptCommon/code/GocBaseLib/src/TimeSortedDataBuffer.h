// The samples of one source ordered by time stamp, with a running estimate of the source's
// sampling interval.
#pragma once

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>

namespace goc::lib {

template <typename T>
class TimeSortedDataBuffer {
public:
    using Samples = std::map<std::int64_t, T>;

    /// Stores the sample under its time stamp; a time stamp already held is refused (with a line
    /// on standard output) and the older sample kept. An interval too large for 64 bits leaves
    /// the mean as it is.
    bool insert(const T& sample)
    {
        const std::int64_t t = sample.getTimestamp();
        if (!samples.emplace(t, sample).second) {
            std::cout << "already existing entry with timestamp " << t << " => discard sample" << std::endl;
            return false;
        }
        std::int64_t interval = 0;
        if (samples.size() > 1 && !__builtin_sub_overflow(t, lastTimestamp, &interval)) {
            updateMeanInterval(interval);
        }
        lastTimestamp = t;
        return true;
    }

    /// Removes the samples older than now - maxAge (none when maxAge is 0); true when any went.
    bool prune(std::int64_t now)
    {
        if (maxAge == 0) {
            return false;
        }
        std::int64_t oldestKept = 0;
        if (__builtin_sub_overflow(now, maxAge, &oldestKept)) {
            oldestKept = maxAge > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        }
        const auto end = samples.lower_bound(oldestKept);
        const bool removed = end != samples.begin();
        samples.erase(samples.begin(), end);
        return removed;
    }

    /// The first time stamp above 0 from the oldest (or from the youngest) end; false when none.
    bool oldestValidTimestamp(std::int64_t& timestamp) const { return firstValid(samples.begin(), samples.end(), timestamp); }
    bool youngestValidTimestamp(std::int64_t& timestamp) const
    {
        return firstValid(samples.rbegin(), samples.rend(), timestamp);
    }

    void clear() { samples.clear(); }
    bool empty() const { return samples.empty(); }
    std::size_t size() const { return samples.size(); }
    const Samples& getSamples() const { return samples; }
    Samples& getSamples() { return samples; }

    void setMaxAge(std::int64_t value) { maxAge = value; }
    std::int64_t getMaxAge() const { return maxAge; }
    std::int64_t getLastTimestamp() const { return lastTimestamp; }
    std::int64_t getMeanInterval() const { return meanInterval; }

private:
    static constexpr double kNewIntervalWeight = 0.19999999999999996;  // 1 - 0.8 in doubles
    static constexpr double kMeanIntervalWeight = 0.8;

    void updateMeanInterval(std::int64_t interval)
    {
        if (interval < 0) {
            return;
        }
        if (meanInterval == 0) {
            meanInterval = interval;
        } else if (static_cast<double>(interval) <= static_cast<double>(meanInterval) * intervalOutlierFactor) {
            const double weighted = static_cast<double>(interval) * kNewIntervalWeight;
            meanInterval = static_cast<std::int64_t>(
                std::fma(static_cast<double>(meanInterval), kMeanIntervalWeight, weighted));
        }
    }

    template <typename It>
    static bool firstValid(It begin, It end, std::int64_t& timestamp)
    {
        for (It it = begin; it != end; ++it) {
            if (it->second.getTimestamp() > 0) {
                timestamp = it->second.getTimestamp();
                return true;
            }
        }
        return false;
    }

    Samples samples;
    double intervalOutlierFactor = 1.5;  ///< a longer interval than this times the mean is a gap
    std::int64_t maxAge = 0;             ///< microseconds; 0 keeps every sample
    std::int64_t lastTimestamp = 0;
    std::int64_t meanInterval = 0;  ///< microseconds; 0 until an interval was seen
};

}  // namespace goc::lib
