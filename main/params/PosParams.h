// The application's tuning parameters, read once at start from the key-value storage, with the
// embedded parameter set of the pose-graph fusion library.
#pragma once

#include "BaseLibParams.h"

#include <atomic>
#include <cstdint>

class Persistency;

class PosParams {
public:
    /// The built-in defaults, then every key found in the storage; the three intervals are held
    /// within their ranges (with a warning), the pose-graph set is clamped where it is used.
    explicit PosParams(Persistency& persistency);

    std::atomic<bool> visualOdometryEnabled{false};
    bool useTimingController = false;
    goc::lib::BaseLibParams zavParams;
    std::uint8_t gocVerbosity = 0;
    bool initGocWithLastKnownPosition = true;
    bool useDiagnosticZavConfiguration = false;
    bool recievedGNSSDataLogging = true;
    bool ignoreGNSSTimestamps = true;
    bool alwaysSendAllValidPositions = true;
    bool odometryEnabled = false;
    bool laneMarkingsEnabled = false;
    bool laneMatchingEnabled = false;
    bool lvm2Enabled = false;
    bool zavEnabled = false;
    bool useGNSSDR = true;
    bool fixFirstMapMatchCandidate = false;
    bool zavDrAsPositionSourceForMM = true;
    std::uint32_t mmNewPositionCalculationIntervalMS = 1000;
    std::uint32_t GNSSTimeOutValue_ms = 10000;
    std::uint32_t gocNewPositionCalculationIntervalMS = 1000;
    Persistency* persistency;
    bool sdkPositioningEnabled = false;
};
