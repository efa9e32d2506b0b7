// The wheel-speed calibration window: entries of GNSS distance and heading change against the
// pulses both wheels counted over the same span, and the window's acceptance.
#pragma once

#include <cstdint>

#include "zel/nav/sdk/positioning/BufferMemory.h"
#include "zel/pos/vp/vpgpsposition.h"
#include "zel/pos/vp/vpspeedfilter.h"

struct DWSCalEntry {
    GPSPositionDelta_t delta;
    double dGpsDistance;       ///< speed mean x index difference, cm
    double dHeadingChange;     ///< rad
    double dHeadingVariance;
    int32_t i32LeftPulses;
    int32_t i32RightPulses;
    int32_t i32SampleCount;
};

constexpr uint32_t DWS_CAL_RING = 6;
/// The newest entries the window holds.
constexpr uint32_t DWS_CAL_WINDOW = 4;

struct DWSCalRing {
    zel::nav::sdk::positioning::BufferMemory<DWSCalEntry> entries{DWS_CAL_RING};
    uint32_t ui32Write = 0;
    uint32_t ui32Read = 0;
    uint32_t ui32Fill = 0;
    uint8_t ui8Flag = 0;

    void clear();
    /// Entries from the read to the write index.
    uint32_t windowCount() const;
    /// Appends at the write index; the window keeps the newest 4.
    void append(const DWSCalEntry& entry);
    const DWSCalEntry& windowEntry(uint32_t ui32Offset) const;
};

/// Appends the template with the pulses and samples of the span of both wheels; a sample-count
/// mismatch between the wheels empties the ring instead.
void vpDWSAppendPairEntry(const DWSCalEntry& entryTemplate, const VPSpeedFilterState_t& left,
                          const VPSpeedFilterState_t& right, float fMeanSamples, DWSCalRing& ring);
/// Whether the window is fit for calibration at fMeanSamples pairs per cycle.
bool DWSCal(const DWSCalRing& ring, float fMeanSamples);
