// A short buffer of values by time stamp (microseconds) with bracket look-up for interpolation.
#pragma once

#include <cstdint>

namespace ZAV::util {

template <typename T>
class ITimeIndexedBuffer {
public:
    virtual ~ITimeIndexedBuffer() = default;

    /// Stores (replacing) the value under the time, then forgets entries older than the newest
    /// minus the maximum age.
    virtual void add(std::int64_t time, const T& value) = 0;
    /// The entries around the time: an exact hit is both sides; a missing side has time -1 and
    /// no value. Values point into the buffer until its next change.
    virtual void get(std::int64_t time, std::int64_t& lowerTime, const T*& lower,
                     std::int64_t& upperTime, const T*& upper) const = 0;
    virtual bool getNewest(std::int64_t& time, const T*& value) const = 0;
    virtual bool getOldest(std::int64_t& time, const T*& value) const = 0;
    virtual bool removeOldest() = 0;
    virtual std::int64_t getMaxAge() const = 0;
    /// Stores the age and prunes relative to the newest entry.
    virtual void setMaxAge(std::int64_t age) = 0;
    virtual bool isEmpty() const = 0;
    virtual void clear() = 0;
};

}  // namespace ZAV::util
