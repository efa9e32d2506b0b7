// Time-stamped measurement: the common base of the pose-graph estimates and the landmarks.
#pragma once

#include <cstdint>

namespace TavinInterfaces {

class BaseMeasurement {
public:
    BaseMeasurement() = default;
    BaseMeasurement(const BaseMeasurement&) = default;
    BaseMeasurement& operator=(const BaseMeasurement&) = default;
    virtual ~BaseMeasurement() = default;

    /// A time stamp of 0 or more is valid.
    virtual bool isValid() const;
    /// Marks the measurement invalid (time stamp -1).
    virtual void invalidate();
    /// Invalidates; derived classes also clear their own values.
    virtual void reset();
    virtual void setTimestamp(std::int64_t timestamp);
    virtual std::int64_t getTimestamp() const;
    virtual bool hasSameTimestamp(const BaseMeasurement& other) const;
    virtual bool hasDifferentTimestamp(const BaseMeasurement& other) const;

protected:
    std::int64_t timestamp = -1;  ///< microseconds; -1 marks an invalid measurement
};

}  // namespace TavinInterfaces
