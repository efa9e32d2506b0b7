// Sample buffers of several sources of one kind, one time-sorted buffer per source.
#pragma once

#include "IMeasurementBuffer.h"
#include "TimeSortedDataBuffer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace goc::lib {

template <typename T, typename B = TimeSortedDataBuffer<T>>
class MultiSourceBuffer : public goc::IMeasurementBuffer<T> {
public:
    bool addSample(std::size_t source, const T& sample) override
    {
        return source < numberOfSources && buffers[source].insert(sample);
    }

    bool clear() override
    {
        for (B& buffer : buffers) {
            buffer.clear();
        }
        return true;
    }

    bool isEmpty(std::size_t source) const override { return source < numberOfSources && buffers[source].empty(); }

    bool setMaxAge(std::int64_t maxAge_us) override
    {
        for (B& buffer : buffers) {
            buffer.setMaxAge(maxAge_us);
        }
        return true;
    }

    bool setNumberOfSources(std::size_t count) override
    {
        buffers.resize(count);
        numberOfSources = count;
        return true;
    }

    std::size_t getNumberOfSources() const override { return numberOfSources; }

    /// Null for a source out of range.
    virtual B* getBuffer(std::size_t source) { return source < numberOfSources ? &buffers[source] : nullptr; }
    const B* getBuffer(std::size_t source) const { return source < numberOfSources ? &buffers[source] : nullptr; }

    bool getTimeSpan(std::int64_t& oldest, std::int64_t& youngest) const override
    {
        oldest = std::numeric_limits<std::int64_t>::max();
        youngest = 0;
        for (const B& buffer : buffers) {
            std::int64_t sourceYoungest = 0;
            std::int64_t sourceOldest = 0;
            if (buffer.youngestValidTimestamp(sourceYoungest) && buffer.oldestValidTimestamp(sourceOldest)) {
                oldest = std::min(oldest, sourceOldest);
                youngest = std::max(youngest, sourceYoungest);
            }
        }
        return oldest < youngest;
    }

    bool prune(std::int64_t now) override
    {
        bool removed = false;
        for (B& buffer : buffers) {
            removed = buffer.prune(now) || removed;
        }
        return removed;
    }

    /// Every source loses what is older than its window before its own youngest sample, so that
    /// a sample stamped far from the others trims no other source. True when any sample went.
    bool pruneEachByItsYoungest()
    {
        bool removed = false;
        for (B& buffer : buffers) {
            std::int64_t youngest = 0;
            if (buffer.youngestValidTimestamp(youngest)) {
                removed = buffer.prune(youngest) || removed;
            }
        }
        return removed;
    }

private:
    std::vector<B> buffers;
    std::size_t numberOfSources = 0;
};

}  // namespace goc::lib
