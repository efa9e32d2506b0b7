// What the data processor reads of the built engine after a calculation: the map matcher's
// database state, the dead-reckoned state and the wheel-speed calibrations.
#pragma once

#include "veskcore/positioning/VeskTypes.h"
#include "zel/pos/vp/vpflcb.h"

namespace veskcore {

/// The map-matching object's view of its map.
struct MapMatchingState {
    bool useDatabase = false;
    bool couldUseDatabase = false;
    bool databaseUsable = false;
    bool roadNetworkAvailable = false;
    Sint32 segmentCount = 0;
};

/// The fusion layer's results of its last step; a value its callback did not give keeps its
/// initial value.
struct DRState {
    static constexpr Sint32 kNoSpeed = -1000000;

    FLPositionInfo position{0, 0, {0.0, 0.0, 0.0, 0.0}};
    Sint32 heading = 0;            ///< millidegrees
    double headingVariance = 0.0;  ///< (millidegrees)^2
    Sint32 speed = kNoSpeed;       ///< cm/s
    double speedVariance = 0.0;
};

/// One wheel as its wheel-speed processor has it.
struct WheelCalibration {
    double value = 0.0;
    Sint32 counter = 0;
    Sint32 state = 0;
};

/// Front left, front right, rear left, rear right.
constexpr int kCalibratedWheels = 4;

}  // namespace veskcore
