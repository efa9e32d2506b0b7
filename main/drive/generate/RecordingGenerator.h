// The bundled drive recording made from the engine's seeded test drive on its test road network:
// GNSS at 10 Hz (with an outage and one truncated payload), odometry at 50 Hz (with a stop and
// reversing), the network as map layers (its lanes in the lane layer, one lane layer of a wrong wire
// type), the camera's lane lines and visual positions at 10 Hz from the lanes and the true pose, and
// the two adaptation records, each payload written by its service type's encoder.
#pragma once

#include "drive/recording/DriveRecording.h"
#include "drive/truth/DriveTruth.h"

#include <cstdint>
#include <vector>

namespace vpdrive {
struct DriveTruth;
}

namespace pos::drive {

/// The moments of the drive that the recording is built around, in ms since its start.
struct DrivePlan {
    std::uint32_t durationMs = 170000;
    std::uint32_t outageStartMs = 60000;
    std::uint32_t outageEndMs = 90000;
    std::uint32_t stopDurationMs = 20000;
    std::uint32_t reverseDurationMs = 8000;
    std::uint32_t truncatedGnssAtMs = 30000;   ///< the GNSS positions payload cut short
    std::uint32_t wrongLaneLayerAtMs = 40000;  ///< a multiple of the map period  ///< the lane layer whose first tag has wire type 6
};

/// The records of the drive of `plan`; the same plan gives the same records.
std::vector<DriveRecord> generateRecording(const DrivePlan& plan = DrivePlan());

/// The vehicle's true track of the drive of `plan` (one entry per 20-ms step).
std::vector<vpdrive::DriveTruth> driveTruth(const DrivePlan& plan = DrivePlan());

/// The vehicle's true state of the drive of `plan` every 100 ms, in drive time, as the truth file
/// beside the recording keeps it.
std::vector<TruthState> truthStates(const DrivePlan& plan = DrivePlan());

/// Map-layer coordinates: 2^32 units per full turn.
std::int32_t toLayerUnits(double degrees);
double fromLayerUnits(std::int32_t units);

}  // namespace pos::drive
