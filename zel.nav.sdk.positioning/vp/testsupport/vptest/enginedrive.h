// EngineDrive: a whole engine (VPSystem built from a system file) on the test road network, fed
// with a seeded drive epoch by epoch as the framework would: the epoch's sensor messages through
// vpFLProcessMessage, then one CalcCurrentPosition.
#pragma once

#include <cstdint>
#include <memory>

#include "vpdrive/drivegenerator.h"
#include "vptest/hostcontext.h"
#include "vpdrive/roadnetwork.h"

struct VPSystem;
struct PLOutCandidate;

namespace vptest {

class EngineDrive {
public:
    explicit EngineDrive(const vpdrive::DriveConfig& config = vpdrive::DriveConfig(), uint32_t ui32MemoryLimit = 0);
    ~EngineDrive();
    EngineDrive(const EngineDrive&) = delete;
    EngineDrive& operator=(const EngineDrive&) = delete;

    /// How build() leaves the rear axle's wheels.
    enum class Wheels { Calibrated, Uncalibrated };

    /// Creates the system from the standard system file, installs the network and (unless asked
    /// for uncalibrated wheels) calibrates the rear axle to the drive's pulse distance and track;
    /// 0 or the engine's error.
    int build(Wheels wheels = Wheels::Calibrated);
    /// Feeds the messages up to t and runs the calculation at t; 0 or the engine's error.
    int epoch(uint32_t t);
    /// The next epoch's time after the last one run (the first is a second after the start).
    uint32_t nextEpoch() const { return m_NextEpoch; }
    bool finished() const { return m_NextEpoch > m_Config.startTimeMs + m_Config.durationMs; }
    /// Runs the next epoch.
    int step();

    /// The best candidate of the last calculation (null when the list cannot be read).
    const PLOutCandidate* best() const;
    /// The truth of the drive at t (the last step at or before it).
    const vpdrive::DriveTruth& truthAt(uint32_t t) const;

    VPSystem& system() { return *m_pSystem; }
    HostContext& host() { return m_Host; }
    /// The network behind the map access (its attributes are set before the first epoch).
    vpdrive::RoadNetwork& network() { return m_Network; }
    const vpdrive::Drive& drive() const { return m_Drive; }
    const vpdrive::DriveConfig& config() const { return m_Config; }

private:
    vpdrive::DriveConfig m_Config;
    vpdrive::Drive m_Drive;
    HostContext m_Host;
    vpdrive::RoadNetwork m_Network;
    std::unique_ptr<VPSystem> m_pSystem;
    size_t m_Next = 0;
    uint32_t m_NextEpoch = 0;
};

}  // namespace vptest
