// Interface of the per-source sample buffers the fusion library fills and the graph constructor drains.
#pragma once

#include <cstddef>
#include <cstdint>

namespace goc {

template <typename T>
class IMeasurementBuffer {
public:
    /// False for an unknown source or a sample whose time stamp the source already holds.
    virtual bool addSample(std::size_t source, const T& sample) = 0;
    /// Empties every source; the interval statistics stay.
    virtual bool clear() = 0;
    /// True when the source exists and holds no sample.
    virtual bool isEmpty(std::size_t source) const = 0;
    /// Maximum sample age in microseconds of every source; 0 keeps samples for ever.
    virtual bool setMaxAge(std::int64_t maxAge_us) = 0;
    virtual ~IMeasurementBuffer() = default;
    /// New sources start empty; sources beyond the count are dropped with their samples.
    virtual bool setNumberOfSources(std::size_t count) = 0;
    virtual std::size_t getNumberOfSources() const = 0;
    /// Oldest and youngest time stamp above 0 over all sources; true when oldest < youngest.
    virtual bool getTimeSpan(std::int64_t& oldest, std::int64_t& youngest) const = 0;
    /// Removes the samples older than now minus the maximum age; true when any went.
    virtual bool prune(std::int64_t now) = 0;
};

}  // namespace goc
