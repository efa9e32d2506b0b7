// The drive of the outage tests (straight road, turns, 60 s without GNSS) and the DR error
// bookkeeping against its truth, with the bounds both the filter and the fusion layer keep.
#pragma once

#include <cstdint>

#include "vpdrive/drivegenerator.h"
#include "zel/pos/vp/drposition.h"

namespace vp_test {

class OutageDrive {
public:
    OutageDrive();

    const vpdrive::DriveConfig& config() const { return m_Config; }
    const vpdrive::Drive& drive() const { return m_Drive; }
    /// Step times from the first second to the end of the drive.
    uint32_t firstStep() const { return m_Config.startTimeMs + 1000; }
    uint32_t lastStep() const { return m_Config.startTimeMs + m_Config.durationMs; }

    /// Books the DR position after the step at t.
    void track(uint32_t t, const DRPosition_t& dr);
    /// Checks the error at the end of the outage and at the end of the drive.
    void expectWithinBounds() const;

private:
    vpdrive::DriveConfig m_Config;
    vpdrive::Drive m_Drive;
    double m_OutageDistance = 0.0;
    double m_OutageEndError = -1.0;
    double m_FinalError = -1.0;
};

}  // namespace vp_test
