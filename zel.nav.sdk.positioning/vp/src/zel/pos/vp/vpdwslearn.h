// The DPP learning of a wheel pair from the calibration window: the filters of one learner, the
// ring of shadow results and the computation of new DPP values.
#pragma once

#include <cstdint>

#include "zel/nav/sdk/positioning/BufferMemory.h"
#include "zel/pos/vp/vpdwscal.h"
#include "zel/pos/vp/vpscalarfilter.h"

/// The DPP filters of one learner.
struct DWSLearner {
    ScalarFilter left;
    ScalarFilter right;
    ScalarFilter axle;
};

/// The unfiltered DPP values of one shadow calibration.
struct DWSCalResult {
    ScalarFilter left;
    ScalarFilter right;
};

constexpr uint32_t DWS_RESULT_RING = 300;
constexpr uint32_t DWS_RESULT_WINDOW = 50;

struct DWSResultRing {
    zel::nav::sdk::positioning::BufferMemory<DWSCalResult> entries{DWS_RESULT_RING};
    uint32_t ui32Write = 0;
    uint32_t ui32Read = 0;
    uint32_t ui32Count = 0;  ///< at most 50 in the window

    void clear();
    /// Appends; the window keeps the newest 50.
    void append(const DWSCalResult& result);
    /// The median of the window's left (or right) values.
    double median(bool bLeft) const;
};

/// New DPP values from the window into the learner's filters and the result filters; c > 0 is the
/// penalty threshold in percent. False when the window gives no result.
bool vpDWSComputeDPP(const DWSCalRing& ring, double dWheelTrack, const VPSpeedFilterState_t& leftRecord,
                     const VPSpeedFilterState_t& rightRecord, DWSLearner& learner, DWSCalResult& result, double c);
