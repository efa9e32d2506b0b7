// The application's store of values kept from the last GNSS position and of the output message
// counters, shared by the GNSS handler, the pose-graph thread and the map-matching listener; the
// odometry's driving direction and speed beside it as atomics.
#pragma once

#include "zu/com/optional.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace pos::output {

/// The values under the context's lock, copied out by readers.
struct GnssOutputValues {
    std::uint32_t poseGraphCounter = 0;
    std::uint32_t standstillCounter = 0;
    zu::com::optional<float> gnssValue32;
    zu::com::optional<float> positionValue16;  // never filled: stays absent
    zu::com::optional<float> gnssValue34;
    zu::com::optional<float> horizontalAccuracy;
    double lastPoseGraphAccuracy = 0.0;
    zu::com::optional<float> verticalAccuracy;
    /// The values of `positionStatus27` to `positionStatus32`.
    std::array<std::uint32_t, 6> statusCodes{};
    std::int32_t utmZone = 0;
    std::uint8_t utmNorth = 0;
    zu::com::optional<float> gnssValue22;
    zu::com::optional<float> gnssValue24;
    zu::com::optional<float> gnssValue26;
    zu::com::optional<float> altitudeWGS84;
    zu::com::optional<float> altitudeMeanSeaLevel;
};

class GnssOutputContext {
public:
    /// The status codes 27 to 32 that the start sequence sets.
    static constexpr std::array<std::uint32_t, 6> kInitialStatusCodes{2, 1, 2, 2, 2, 1};

    /// A copy of the kept values, taken under the lock.
    GnssOutputValues values() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return kept;
    }

    /// Runs `change` on the kept values under the lock.
    template <typename Change>
    void update(Change&& change)
    {
        std::lock_guard<std::mutex> guard(lock);
        change(kept);
    }

    /// The start sequence's reset: both counters 0, the status codes 2, 1, 2, 2, 2, 1, the
    /// driving-direction code 0.
    void reset();

    /// The code of `positionStatus26`: 1 forwards, 2 reversing, 3 otherwise (0 until the first
    /// odometry sample).
    std::atomic<std::uint32_t> drivingDirectionCode{0};
    /// The odometry's driving-direction value, negative while reversing.
    std::atomic<float> vehicleDirection{0.0f};
    /// The odometry's longitudinal velocity in m/s.
    std::atomic<float> vehicleSpeed{0.0f};

private:
    mutable std::mutex lock;
    GnssOutputValues kept;
};

}  // namespace pos::output
