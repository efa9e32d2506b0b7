// PLHeadingRecord: the ring of the last FL headings with its window statistics and the
// accumulator that closes a driven turn into a TurnInfoProbe; and the PL's keyed counter table.
#pragma once

#include <cstdint>

#include "zel/nav/sdk/positioning/BufferMemory.h"

struct PLFLData;
struct DRDeltaInfo;

namespace zel::pos::vp {

/// One closed turn (and, in the same layout, the running accumulator).
struct TurnInfoProbe {
    int32_t startStamp = 0;
    int32_t endStamp = 0;
    double meanHeading = 0.0;
    double headingStd = 0.0;
    int32_t speed = 0;
    int32_t distance = 0;            ///< cm
    int32_t turn = 0;                ///< millidegrees, signed
    int32_t turnOnRoad = 0;
    int32_t turnOffRoad = 0;
    int32_t absTurn = 0;
    int32_t flHeadingChange = 0;
    int32_t absFlHeadingChange = 0;
    int32_t remainder = 0;           ///< turn minus the nearest multiple of 90000
    int32_t quarterTurns = 0;
    int32_t startHeading = 0;
    int32_t endHeading = 0;
    int32_t steps = 0;
    int32_t maxStep = 0;
    double turnPerDistance = 0.0;
    int32_t spare = 0;
    int32_t direction = 2;           ///< 1 turn >= 0, 0 negative, 2 none closed
};

}  // namespace zel::pos::vp

/// Headings the ring keeps.
constexpr uint64_t PL_HEADING_RING_SIZE = 10;
/// Headings of the statistics window.
constexpr int32_t PL_HEADING_WINDOW = 3;
/// Closed turns the PL keeps in its turn history.
constexpr uint64_t PL_TURN_HISTORY_SIZE = 100;

struct PLHeadingRecord {
    zel::pos::vp::TurnInfoProbe accumulator;
    zel::pos::vp::TurnInfoProbe lastTurn;
    double windowMean = 0.0;
    double windowAbsSum = 0.0;
    double windowSquareSum = 0.0;
    double windowVariance = 0.0;
    double windowStd = 0.0;
    double windowAbsMean = 0.0;
    int32_t windowCount = 0;
    uint64_t writeIndex = 0;
    uint64_t startIndex = 0;
    uint64_t size = 0;
    zel::nav::sdk::positioning::BufferMemory<int> ring{PL_HEADING_RING_SIZE};
    uint64_t readIndex = 0;
    int32_t lastFlHeading = -1000000;
};

/// Sums, indices and statistics 0, both directions 2, no previous FL heading.
void vpPLHeadingRecordInit(PLHeadingRecord* pRecord);
/// Pushes the cycle's FL heading, updates the window and the accumulator; true when a turn was
/// closed into lastTurn.
bool vpPLHeadingRingUpdate(PLHeadingRecord* pRecord, const PLFLData* pData, const DRDeltaInfo* pDelta,
                           bool bOnRoad);
/// The window's deviation is below 0.7° and the speed above 1 m/s.
bool vpPLHeadingIsSteady(const PLHeadingRecord* pRecord, int32_t i32Speed);

/// One key of the counter table.
struct PLKeyCount {
    int16_t count = 0;
    int16_t key = 0;
};
constexpr int PL_KEY_COUNT_ENTRIES = 5;
struct PLKeyCountTable {
    PLKeyCount entries[PL_KEY_COUNT_ENTRIES];
};

void vpPLKeyCountClear(PLKeyCountTable* pTable);
/// Counts a key pair; 0 only when neither key could be placed.
int vpPLKeyCountAdd(PLKeyCountTable* pTable, int16_t k1, int16_t k2);
/// Uncounts a key pair; a key whose count drops to 0 is cleared.
void vpPLKeyCountRemove(PLKeyCountTable* pTable, int16_t k1, int16_t k2);
