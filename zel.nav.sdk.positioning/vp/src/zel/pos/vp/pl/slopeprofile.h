// The two height histories of the slope evaluator as rings of the last 30 cycles: the measured
// profile of the pressure sensor and one map height path per road candidate.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/pos/vp/pl/heightevalcontext.h"
#include "zel/pos/vp/vpplout.h"

/// Positions of a ring.
constexpr int32_t VP_SLOPE_RING_SIZE = 30;

/// The most recent ring index for a cursor and a count: cursor - 1, count - 1 at cursor 0.
inline int32_t vpSlopeRingLatest(int32_t i32Cursor, int32_t i32Count)
{
    return i32Cursor == 0 ? i32Count - 1 : i32Cursor - 1;
}
/// The index before the most recent one in ring order.
inline int32_t vpSlopeRingPrevious(int32_t i32Cursor, int32_t i32Count)
{
    if (i32Cursor >= 2) {
        return i32Cursor - 2;
    }
    return i32Cursor == 1 ? i32Count - 1 : i32Count - 2;
}

struct SlopeProfileSample {
    double cumulativeHeight = 0.0;  ///< cm after this sample
    double heightChange = 0.0;      ///< cm over the cycle
    double slopeAngle = 0.0;        ///< degrees
    bool valid = false;
    double stepDistance = 0.0;      ///< cm
};

/// What the vehicle measured.
struct SlopeProfile {
    std::vector<SlopeProfileSample> samples;
    double reference = 0.0;         ///< cumulative height of the oldest sample
    double cumulativeHeight = 0.0;
    double runDistance = 0.0;       ///< step distance summed while a run is open
    double runHeight = 0.0;         ///< height change summed while a run is open
    bool added = false;
    int32_t position = 0;           ///< ring position of the next sample
    int32_t count = 0;

    /// This cycle's sample; with fewer than 2 road candidates the profile is emptied.
    void addCycle(size_t roadCandidates, const HeightSensorRecord& record, double dStepDistance);
    /// Stores the sample at the ring index; false beyond the end.
    bool addSample(SlopeProfileSample sample, int32_t i32Index);
    /// Keeps only the most recent sample, at cumulative height 0.
    void restart();
    /// Samples, reference, added mark, position and count.
    void clear();
    /// Everything.
    void clearAll() { *this = SlopeProfile(); }
};

/// One cycle of a path: a road candidate's map height.
struct SlopePathSample {
    double mapHeight = 0.0;         ///< cm over the link's start of travel; 0 when invalid
    double cumulativeHeight = 0.0;  ///< the path's cumulative height after this sample
    PLOutCandidate candidate;       ///< copy taken when the sample was made
    double linkHeightGain = 0.0;    ///< cm from the start to the end of the link, along the travel
    bool valid = false;
    int8_t elevationType = 0;       ///< 0..3
};

/// What the map says along one road.
struct SlopePath {
    std::vector<SlopePathSample> samples;
    int32_t id = 0;
    double reference = 0.0;
    double weight = 0.0;
    bool branched = false;
    bool duplicate = false;
    int32_t holdOff = 0;            ///< cycles since a branch, 1..9, else 0
    double holdDistance = 0.0;      ///< cm over which an elevation type 1 or 2 was carried on
    double cumulativeHeight = 0.0;
    bool updated = false;

    /// Stores the sample at the ring index, its cumulative height continued from the sample
    /// before; false beyond the end. Marks the path updated.
    bool addSample(SlopePathSample sample, int32_t i32Index);
};
