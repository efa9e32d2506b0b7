// An odometry sample paired with the previous sample of its source: the motion from the start
// time to the end time (the time stamp).
#pragma once

#include "OdometryEstimate.h"

#include <cstdint>

namespace goc {

class OdoIvalEstimate : public OdometryEstimate {
public:
    using OdometryEstimate::OdometryEstimate;
    OdoIvalEstimate() = default;

    /// Also invalidates the start time.
    void reset() override;

    virtual std::int64_t getStartTimestamp() const;
    virtual void setStartTimestamp(std::int64_t value);
    virtual std::int64_t getEndTimestamp() const;
    virtual void setEndTimestamp(std::int64_t value);

protected:
    std::int64_t startTimestamp = -1;  ///< microseconds; -1 when invalid
};

}  // namespace goc
